// The folder picker's rules for what it shows and accepts, without its dialog.
#include "wizard/folder_picker.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt {

// The picker's rules, reached as its friend, for a dialog that would start at
// `path`.
class FolderPickerProbe {
public:
    // Sets the root parent, the path and the subfolder in this order; an empty root_parent is what
    // the install-folder tests pass.
    FolderPickerProbe(const std::wstring& path, const std::wstring& subfolder,
                      const std::wstring& root_parent = {}) {
        picker_.SetRootParent(root_parent);
        picker_.SetPath(path);
        picker_.SetSubfolder(subfolder);
    }
    [[nodiscard]] const std::wstring& Path() const { return picker_.Path(); }
    void Normalize() { picker_.Normalize(); }
    [[nodiscard]] int EndsWith(const std::wstring& p) const { return picker_.EndsWith(p); }
    [[nodiscard]] std::wstring RelativeToRootParent() { return picker_.RelativeToRootParent(); }
    [[nodiscard]] HRESULT ValidateTyped(const std::wstring& typed) {
        return picker_.ValidateTyped(typed);
    }
    int OnBrowseMessage(HWND dialog, UINT message, LPARAM lparam) {
        return picker_.OnBrowseMessage(dialog, message, lparam);
    }

private:
    // Owned here, so each probe starts from a fresh picker.
    FolderPicker picker_;
};

namespace {

using Picker = FolderPickerProbe;

// Normalize appends only the trailing components of the subfolder that the path does not already
// end with, comparing case-insensitively; e.g. "...\Vantorel" with "Vantorel\Plankwise 6" gains
// only "Plankwise 6".
TEST(FolderPicker, AppendsOnlyTheMissingPartOfTheProductFolder) {
    Picker picked(L"D:\\Apps", L"Plankwise 6");
    picked.Normalize();
    EXPECT_EQ(picked.Path(), L"D:\\Apps\\Plankwise 6");

    Picker maker(L"C:\\Program Files\\Vantorel", L"Vantorel\\Plankwise 6");
    maker.Normalize();
    EXPECT_EQ(maker.Path(), L"C:\\Program Files\\Vantorel\\Plankwise 6");

    Picker already(L"C:\\Program Files\\VANTOREL\\plankwise 6", L"Vantorel\\Plankwise 6");
    already.Normalize();
    EXPECT_EQ(already.Path(), L"C:\\Program Files\\VANTOREL\\plankwise 6");

    Picker none(L"D:\\Apps", L"");
    none.Normalize();
    EXPECT_EQ(none.Path(), L"D:\\Apps");
}

// EndsWith counts trailing whole components that match, ignoring case and a trailing backslash;
// "My Plankwise 6" shares no whole component, and a bare name with no parent gives 0.
TEST(FolderPicker, EndsWithCountsWholeComponentsOnly) {
    EXPECT_EQ(Picker(L"C:\\A\\Plankwise 6", L"").EndsWith(L"Plankwise 6"), 1);
    EXPECT_EQ(Picker(L"C:\\A\\My Plankwise 6", L"").EndsWith(L"Plankwise 6"), 0);
    EXPECT_EQ(Picker(L"C:\\Vantorel\\Plankwise 6\\", L"").EndsWith(L"vantorel\\PLANKWISE 6"), 2);
    EXPECT_EQ(Picker(L"Plankwise 6", L"").EndsWith(L"Plankwise 6"), 0);
}

// With a root parent, Path shows the folder relative to it; the root parent itself gives an empty
// text.
TEST(FolderPicker, ShowsTheMenuFolderRelativeToTheStartMenu) {
    const std::wstring start_menu = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
    Picker menu(start_menu + L"\\Programs\\Vantorel", L"Plankwise 6", start_menu);
    menu.Normalize();
    EXPECT_EQ(menu.Path(), L"Programs\\Vantorel\\Plankwise 6");

    Picker root(start_menu, L"", start_menu);
    EXPECT_EQ(root.RelativeToRootParent(), L"");
}

// Surrounding spaces are trimmed, a bare drive gains its backslash, a trailing backslash is
// removed; a wildcard and a 260-character path are refused with the matching system code.
TEST(FolderPicker, TypedTextIsQualifiedOrRefusedWithTheSystemError) {
    Picker drive(L"", L"Plankwise 6");
    ASSERT_EQ(drive.ValidateTyped(L"  D:  "), S_OK);
    EXPECT_EQ(drive.Path(), L"D:\\");

    Picker typed(L"", L"Plankwise 6");
    ASSERT_EQ(typed.ValidateTyped(L"C:\\Tools\\Plank\\"), S_OK);
    EXPECT_EQ(typed.Path(), L"C:\\Tools\\Plank");

    EXPECT_EQ(Picker(L"", L"x").ValidateTyped(L"C:\\a*b"), HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
    EXPECT_EQ(Picker(L"", L"x").ValidateTyped(L"C:\\" + std::wstring(257, L'y')),
              HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
}

TEST(FolderPicker, TypedMenuFolderMustStayInsideTheStartMenu) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The temp path ends with a backslash, which is dropped to make the root parent.
    std::wstring start_menu = temp;
    start_menu.pop_back();

    Picker inside(L"", L"Plankwise 6", start_menu);
    ASSERT_EQ(inside.ValidateTyped(L"Programs\\Vantorel\\Plankwise 6"), S_OK);
    EXPECT_EQ(inside.Path(), start_menu + L"\\Programs\\Vantorel\\Plankwise 6");

    // Typed text is joined to the root parent; "..\..\Temp" leaves it and is refused.
    EXPECT_EQ(Picker(L"", L"Plankwise 6", start_menu).ValidateTyped(L"..\\..\\Temp"),
              HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
}

// Stops the enumeration at the first visible standard dialog (class #32770) of this process and
// stores it in found.
BOOL CALLBACK find_own_box(HWND window, LPARAM found) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (process == ::GetCurrentProcessId() && std::wstring(name) == L"#32770" &&
        ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The message box of this process, read and closed by another thread.
std::wstring answer_error_box() {
    // Polls about 10 seconds (500 tries of 20 ms); returns empty text if no box appears.
    for (int attempt = 0; attempt < 500; ++attempt) {
        HWND box = nullptr;
        ::EnumWindows(&find_own_box, reinterpret_cast<LPARAM>(&box));
        if (box != nullptr) {
            wchar_t buffer[512] = {};
            ::GetDlgItemTextW(box, 0xFFFF, buffer, 512);
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            return buffer;
        }
        ::Sleep(20);
    }
    return {};
}

// FormatMessage ends system texts with a line break, which is trimmed so it compares with the
// shown text.
std::wstring system_text(DWORD code) {
    wchar_t text[512] = {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     text, 512, nullptr);
    std::wstring trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == L'\n' || trimmed.back() == L'\r')) {
        trimmed.pop_back();
    }
    return trimmed;
}

// Wine's browse dialog never reports typed text as failed validation, so the
// callback hears BFFM_VALIDATEFAILEDW from the test.
TEST(FolderPicker, TypedTextThatFailsValidationKeepsTheDialogOpenThroughSeam) {
    Picker picker(L"C:\\Program Files\\Vantorel\\Plankwise 6", L"Plankwise 6");
    std::wstring shown;
    // The reader starts first because OnBrowseMessage shows a modal box and returns only once the
    // box is closed.
    std::thread reader([&] { shown = answer_error_box(); });
    const int result =
        picker.OnBrowseMessage(nullptr, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(L"C:\\a*b"));
    reader.join();
    // Returning 1 keeps the dialog open and leaves the path unchanged; the valid "D:" below
    // returns 0 and sets "D:\".
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, system_text(ERROR_BAD_PATHNAME));
    EXPECT_EQ(picker.Path(), L"C:\\Program Files\\Vantorel\\Plankwise 6");

    EXPECT_EQ(
        picker.OnBrowseMessage(nullptr, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(L"D:")), 0);
    EXPECT_EQ(picker.Path(), L"D:\\");
}

// The picker's own first selection is not the person's choice, whenever its
// notice comes: while the dialog opens or after. A later selection is, also of
// the same folder. Wine sends the notices in one order only.
TEST(FolderPicker, ItsOwnFirstSelectionLeavesTheFolderWhenEverItsNoticeComesThroughSeam) {
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring folder = std::wstring(windows) + L"\\Plankwise Test\\Plankwise 6";
    Picker picker(folder, L"Plankwise 6");
    const auto select = [&picker](const std::wstring& path) {
        PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(path.c_str());
        picker.OnBrowseMessage(nullptr, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item));
        ::ILFree(item);
    };
    // The tree's own first selection and the late notice for the Windows folder both leave the
    // folder as given.
    select(L"C:\\");                                      // the tree's own first item
    picker.OnBrowseMessage(nullptr, BFFM_INITIALIZED, 0); // selects the Windows folder
    select(windows);                                      // whose notice comes late
    EXPECT_EQ(picker.Path(), folder);
    select(L"C:\\");
    // Later selections are the person's choice: the product folder is appended below each, even
    // for the Windows folder again.
    EXPECT_EQ(picker.Path(), L"C:\\Plankwise 6");
    select(windows);
    EXPECT_EQ(picker.Path(), std::wstring(windows) + L"\\Plankwise 6");
}

} // namespace
} // namespace vt
