/*
 * The start page describes how this product compares with any installation already present and
 * offers a language list, each entry carrying its language code as item data and a flag where one
 * loads. Picking an entry passes its code to ChangeLanguage; RefreshTexts rebuilds the situation
 * and status texts from the session's existing-install state.
 */
#include "wizard/start_page.h"

#include "framework/font_context.h"

#include "lang/change_language.h"
#include "lang/localized_string.h"
#include "lang/ui_language.h"
#include "support/product_constants.h"

#include <algorithm>

namespace vt {

std::wstring NativeLanguageName(int code) {
    wchar_t name[128] = {};
    // An unknown locale yields an empty name; only the first character is upper-cased, so a native
    // name such as "français" is listed as "Français".
    if (::GetLocaleInfoW(LcidOf(code), LOCALE_SNATIVELANGNAME, name, 128) == 0) {
        return {};
    }
    ::CharUpperBuffW(name, 1);
    return name;
}

std::wstring SituationText(const InstallSession& session) {
    const std::wstring product = product::LabelWithVersion;
    // A newer installed version keeps the fresh-install greeting and appends a notice; an older
    // one gets a single message naming both versions.
    switch (session.existingInstall) {
    case ExistingInstall::SameVersion:
        return LocalizedString(1102, {product}) + L"\r\n" + LocalizedString(1104);
    case ExistingInstall::OlderVersion:
        return LocalizedString(1101, {session.installedVersionText, product});
    case ExistingInstall::NewerVersion:
        return LocalizedString(1100, {product}) + L"\r\n" +
               LocalizedString(1103, {session.installedVersionText});
    case ExistingInstall::NoInstall:
    default:
        return LocalizedString(1100, {product});
    }
}

// Same and newer versions get their own status texts; every other state gets the default, the same
// text the shortcut page shows.
std::wstring StartStatusText(const InstallSession& session) {
    switch (session.existingInstall) {
    case ExistingInstall::SameVersion:
        return LocalizedString(1105, {LocalizedString(1006), LocalizedString(1002)});
    case ExistingInstall::NewerVersion:
        return LocalizedString(1107, {LocalizedString(1002)});
    default:
        return LocalizedString(1106, {LocalizedString(1006)});
    }
}

CDlgStart::~CDlgStart() {
    Destroy();
}

bool CDlgStart::OnInitDialog() {
    Page::OnInitDialog();
    FillLanguageList();
    return true;
}

void CDlgStart::FillLanguageList() {
    // The image list holds 18 by 12 images while icons load at 16 by 12; a flag that fails to load
    // leaves its item with image -1.
    flags_.Create(18, 12, ILC_COLOR24 | ILC_MASK, 8, 1);
    languages_.SetImageList(flags_);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    int current = -1;
    int position = 0;
    for (const OfferedLanguage& language : Languages) {
        int image = -1;
        if (HICON flag =
                static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(language.flag_icon),
                                                IMAGE_ICON, 16, 12, LR_DEFAULTCOLOR))) {
            image = flags_.Add(flag);
            ::DestroyIcon(flag);
        }
        languages_.InsertItem(position, NativeLanguageName(language.code), image, language.code);
        if (language.code == CurrentLanguage()) {
            current = position;
        }
        ++position;
    }

    // The drop-down list is as wide as its widest name, and some room for the flag.
    HWND combo = languages_.Handle();
    int widest = 0;
    {
        const fw::FontContext context(combo, Handle());
        for (int item = 0; item < languages_.Count(); ++item) {
            std::wstring text = languages_.ItemText(item);
            text.resize(std::min<std::size_t>(text.size(), 256));
            SIZE size{};
            ::GetTextExtentPoint32W(context.Get(), text.c_str(), static_cast<int>(text.size()),
                                    &size);
            widest = std::max(widest, static_cast<int>(size.cx));
        }
    }
    ::SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + 30), 0);
    languages_.SetCurrentSelection(current);
}

void CDlgStart::DoDataExchange(fw::DataExchange&) {
    // The page exchanges no values; this only attaches the combo box wrapper that FillLanguageList
    // and OnLanguageSelected use.
    languages_.Attach(Item(LanguageListId));
}

bool CDlgStart::OnCommand(WORD id, WORD code, HWND) {
    if (id == LanguageListId && code == CBN_SELCHANGE) {
        OnLanguageSelected();
        return true;
    }
    return false;
}

void CDlgStart::OnLanguageSelected() {
    const int position = languages_.CurrentSelection();
    // A negative position means no selection and nothing happens; an item without data is ignored
    // too.
    if (position < 0) {
        return;
    }
    if (const std::optional<LPARAM> code = languages_.ItemData(position)) {
        ChangeLanguage(static_cast<int>(*code));
    }
}

void CDlgStart::RefreshTexts() {
    ::SetDlgItemTextW(Handle(), SituationId, SituationText(session_).c_str());
    ::SetDlgItemTextW(Handle(), StatusId, StartStatusText(session_).c_str());
    ::SetDlgItemTextW(Handle(), CopyrightId,
                      LocalizedString(1109, {product::LabelWithVersion}).c_str());
    ::SetDlgItemTextW(Handle(), LabelId, LocalizedString(1014).c_str());
}

void CDlgStart::Grow(int dx, int dy) {
    ShiftControl(LanguageListId, 0, 0, dx, 0);
    ShiftControl(CopyrightId, 0, 0, dx, 0);
    ShiftControl(SituationId, 0, 0, dx, dy);
    ShiftControl(StatusId, 0, dy, dx, 0);
}

} // namespace vt
