// No text of the wizard or of its about box is cut off: every label, check box,
// radio button, button and status line holds its whole text, in each of the
// eight translated languages and in each situation the start page describes, at
// the resolution of the prefix the test runs in (ctest runs it at 100 % and, in a
// prefix of its own with LogPixels 144, at 150 %).
//
// A text fits when DrawTextW with DT_CALCRECT | DT_WORDBREAK, in the control's
// font and at the width of the control's text area, needs no more room than the
// control has (one line for a control that draws a single line). A font handle
// means nothing in another process: the test makes each dialog's font in its
// own process from the installer's own template, and checks that every control
// draws with the font of its dialog. The texts are those the installer shows,
// read from its windows; the few that appear only during or after a run (the
// install page's status lines, the end page's result, Install and Exit on the
// buttons, the about box's OK in each language) come from the installer's
// string table by the Part's message numbers.
#include "wizard_fixture.h"

#include "support/product_constants.h"

#include <commctrl.h>

#include <map>
#include <optional>

namespace vt::test {
namespace {

struct Language {
    int code;
    int offset; // of its block in the string table
};

// The translated languages in the order of the start page's list.
constexpr Language translated[] = {{0, 0},     {1, 1000}, {2, 2000}, {3, 3000},
                                   {11, 5000}, {4, 4000}, {7, 8000}, {9, 11000}};

// The installer's messages, read from its own string table.
class Messages {
public:
    Messages()
        : module_(::LoadLibraryExW(InstallerPath().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Messages() { ::FreeLibrary(module_); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    [[nodiscard]] HMODULE Module() const noexcept { return module_; }

    // Message n in the language, with the fallbacks of untranslated messages.
    [[nodiscard]] std::wstring Text(const Language& language, int n,
                                    const std::vector<std::wstring>& inserts = {}) const {
        std::wstring text = Load(n + language.offset);
        if (text == L"#") {
            text = Load(n + 1000);
        }
        if (text == L"#") {
            text = Load(n);
        }
        return Format(text, inserts);
    }

private:
    [[nodiscard]] std::wstring Load(int id) const {
        const wchar_t* text = nullptr;
        const int length =
            ::LoadStringW(module_, static_cast<UINT>(id), reinterpret_cast<wchar_t*>(&text), 0);
        return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
    }

    static std::wstring Format(const std::wstring& format,
                               const std::vector<std::wstring>& inserts) {
        if (inserts.empty()) {
            return format;
        }
        std::vector<DWORD_PTR> arguments;
        for (const std::wstring& insert : inserts) {
            arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
        }
        wchar_t* text = nullptr;
        ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                             FORMAT_MESSAGE_ALLOCATE_BUFFER,
                         format.c_str(), 0, 0, reinterpret_cast<wchar_t*>(&text), 0,
                         reinterpret_cast<va_list*>(arguments.data()));
        std::wstring result = text != nullptr ? text : L"";
        ::LocalFree(text);
        return result;
    }

    HMODULE module_;
};

INT_PTR CALLBACK quiet_dialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The font of each of the installer's dialog templates, made as the dialog
// manager makes it: a hidden dialog of this process from the same template.
class TemplateFonts {
public:
    explicit TemplateFonts(HMODULE installer) {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_USEREX_CLASSES | ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&classes);
        host_ = ::CreateDialogParamW(installer, MAKEINTRESOURCEW(102), nullptr, &quiet_dialog, 0);
        for (int id : {100, 102, 132, 133, 134, 135, 136, 137}) {
            HWND dialog = id == 102
                              ? host_
                              : ::CreateDialogParamW(installer, MAKEINTRESOURCEW(id),
                                                     id == 100 ? nullptr : host_, &quiet_dialog, 0);
            fonts_[id] = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
            if (id == 100) {
                about_ = dialog;
            }
        }
    }
    ~TemplateFonts() {
        ::DestroyWindow(about_);
        ::DestroyWindow(host_);
    }
    TemplateFonts(const TemplateFonts&) = delete;
    TemplateFonts& operator=(const TemplateFonts&) = delete;

    [[nodiscard]] HFONT Of(int template_id) const {
        const auto found = fonts_.find(template_id);
        return found != fonts_.end() ? found->second : nullptr;
    }

private:
    HWND host_ = nullptr;
    HWND about_ = nullptr;
    std::map<int, HFONT> fonts_;
};

// Which template a page of the wizard was made from, told by a control of its own.
int page_template(HWND page) {
    for (const auto& [control, id] :
         {std::pair{1023, 132}, {1018, 136}, {1009, 133}, {1011, 134}, {1015, 135}, {1016, 137}}) {
        if (::GetDlgItem(page, control) != nullptr) {
            return id;
        }
    }
    return 0;
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

LRESULT font_of(HWND window) {
    DWORD_PTR font = 0;
    ::SendMessageTimeoutW(window, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, 5000, &font);
    return static_cast<LRESULT>(font);
}

// Where a control draws its text, and how: the room it has and whether it draws
// one line only. Empty for controls without a label (edits, lists, pictures).
struct TextArea {
    int width = 0;
    int height = 0;
    bool one_line = false;
    UINT format = DT_WORDBREAK | DT_EXPANDTABS;
};

std::optional<TextArea> text_area(HWND control, HDC dc) {
    const std::wstring name = class_of(control);
    const LONG style = ::GetWindowLongW(control, GWL_STYLE);
    RECT client{};
    ::GetClientRect(control, &client);
    TextArea area{client.right, client.bottom};
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    if (_wcsicmp(name.c_str(), L"Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT) {
            return std::nullopt;
        }
        if ((style & SS_NOPREFIX) != 0) {
            area.format |= DT_NOPREFIX;
        }
        return area;
    }
    if (_wcsicmp(name.c_str(), L"Button") != 0) {
        return std::nullopt;
    }
    area.one_line = (style & BS_MULTILINE) == 0;
    switch (style & BS_TYPEMASK) {
    case BS_GROUPBOX:
        // The caption sits in the frame's top edge, indented from both sides.
        area.one_line = true;
        area.width -= 2 * metrics.tmAveCharWidth;
        area.height = metrics.tmHeight;
        break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
        // The box and a small gap come before the text.
        area.width -= ::MulDiv(13, dpi, 96) + ::MulDiv(3, dpi, 96);
        break;
    default:
        // A push button's frame and focus rectangle.
        area.width -= 2 * ::MulDiv(4, dpi, 96);
        area.height -= 2 * ::MulDiv(2, dpi, 96);
        break;
    }
    return area;
}

class TextFit : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        // Rectangles and fonts in the prefix's own resolution.
        ::SetProcessDPIAware();
        fonts_ = std::make_unique<TemplateFonts>(messages_.Module());
        dc_ = ::CreateCompatibleDC(nullptr);
    }
    void TearDown() override {
        ::DeleteDC(dc_);
        fonts_.reset();
        WizardTest::TearDown();
    }

    // Checks one text in a control of a dialog made from the template.
    void Check(HWND control, int template_id, const std::wstring& text, const std::wstring& where) {
        if (text.empty()) {
            return;
        }
        const HGDIOBJ previous = ::SelectObject(dc_, fonts_->Of(template_id));
        const std::optional<TextArea> area = text_area(control, dc_);
        if (area) {
            RECT needed{0, 0, area->width, 0};
            ::DrawTextW(dc_, text.c_str(), -1, &needed, DT_CALCRECT | area->format);
            TEXTMETRICW metrics{};
            ::GetTextMetricsW(dc_, &metrics);
            // A control that draws one line has room for one line, if for that.
            const int room = area->one_line ? metrics.tmHeight : area->height;
            const bool fits = needed.right <= area->width && needed.bottom <= room &&
                              metrics.tmHeight <= area->height;
            EXPECT_TRUE(fits) << where << ", control " << ::GetDlgCtrlID(control) << " of template "
                              << template_id << ": \"" << text << "\" needs " << needed.right
                              << " x " << needed.bottom << " px, has " << area->width << " x "
                              << area->height << (area->one_line ? " (one line)" : "");
            ++checked_;
        }
        ::SelectObject(dc_, previous);
    }

    // Every control of a dialog with its text as shown, and with the other texts
    // it can show.
    void CheckDialog(HWND dialog, int template_id, const std::wstring& where,
                     const std::map<int, std::vector<std::wstring>>& other_texts = {}) {
        const LRESULT dialog_font = font_of(dialog);
        for (HWND control = ::GetWindow(dialog, GW_CHILD); control != nullptr;
             control = ::GetWindow(control, GW_HWNDNEXT)) {
            if (class_of(control) == L"#32770") {
                continue;
            }
            const int id = ::GetDlgCtrlID(control);
            const std::wstring text = driver::Text(control);
            if (!text.empty()) {
                EXPECT_EQ(font_of(control), dialog_font)
                    << where << ", control " << id << " of template " << template_id
                    << " draws with a font of its own";
            }
            Check(control, template_id, text, where);
            if (const auto others = other_texts.find(id); others != other_texts.end()) {
                for (const std::wstring& other : others->second) {
                    Check(control, template_id, other, where);
                }
            }
        }
    }

    // The wizard with its pages, in the language the wizard shows.
    void CheckWizard(const Language& language, const std::wstring& where) {
        const auto text = [&](int n, const std::vector<std::wstring>& inserts = {}) {
            return messages_.Text(language, n, inserts);
        };
        // What the buttons read on the install page and after a run.
        CheckDialog(wizard, 102, where, {{IDOK, {text(1007)}}, {IDCANCEL, {text(1004)}}});
        for (HWND page = ::GetWindow(wizard, GW_CHILD); page != nullptr;
             page = ::GetWindow(page, GW_HWNDNEXT)) {
            if (class_of(page) != L"#32770") {
                continue;
            }
            const int id = page_template(page);
            std::map<int, std::vector<std::wstring>> others;
            if (id == 135) {
                // The status lines of a run, a failed one among them (the longest
                // error code is the work folder's).
                others[ids::Status] = {text(1114),
                                       text(1117),
                                       text(1118),
                                       text(1119),
                                       text(1131),
                                       text(1106, {text(1006)}),
                                       text(1121, {L"0000007a (GetTempPath)"}),
                                       text(1121, {L"c0000001 (BCryptOpenAlgorithmProvider)"}),
                                       text(1121, {L"1:80070005"})};
            } else if (id == 137) {
                others[ids::Result] = {text(1120)};
            }
            CheckDialog(page, id, where, others);
        }
    }

    void CheckAboutBox(const std::wstring& where) {
        ::PostMessageW(wizard, WM_SYSCOMMAND, 16, 0);
        HWND about = WaitForMessageBox();
        ASSERT_NE(about, nullptr) << where << ": the about box did not open";
        std::vector<std::wstring> buttons;
        for (const Language& language : translated) {
            buttons.push_back(messages_.Text(language, 1001));
        }
        CheckDialog(about, 100, where + L", about box", {{IDOK, buttons}});
        Answer(about, IDOK);
    }

    // Every language of a situation, in one run of the installer.
    void CheckSituation(const std::wstring& situation) {
        Start();
        for (const Language& language : translated) {
            ASSERT_TRUE(driver::PickByData(Page(), ids::Languages, language.code));
            const std::wstring title =
                messages_.Text(language, 1000) + L" \u2013 " + product::LabelWithVersion;
            ASSERT_TRUE(driver::WaitUntil([&] { return driver::Text(wizard) == title; }))
                << situation << ": the wizard did not change to language " << language.code;
            CheckWizard(language, situation + L", language " + std::to_wstring(language.code));
            CheckAboutBox(situation + L", language " + std::to_wstring(language.code));
        }
        process.reset();
    }

    Messages messages_;
    std::unique_ptr<TemplateFonts> fonts_;
    HDC dc_ = nullptr;
    int checked_ = 0;
};

TEST_F(TextFit, EveryTextFitsItsControlInEveryLanguageAndSituation) {
    CheckSituation(L"new installation");
    InstallStandIn(L"standin_6_7_0_2.exe");
    CheckSituation(L"same version");
    InstallStandIn(L"standin_6_5_0_0.exe");
    CheckSituation(L"update");
    InstallStandIn(L"standin_7_0_0_0.exe");
    CheckSituation(L"newer version");
    // Wizard, pages and about box, with the texts of the run: not a handful.
    EXPECT_GT(checked_, 4 * 8 * 30);
}

} // namespace
} // namespace vt::test
