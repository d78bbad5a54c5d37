/*
 * The shortcut page loads the session's desktop and menu choices and its shortcut folder, shows
 * the folder relative to the Start menu root, and saves it back as a full path. The folder field
 * and Browse button follow the menu option's check state.
 */
#include "wizard/shortcut_page.h"

#include "lang/localized_string.h"
#include "support/product_constants.h"
#include "wizard/folder_picker.h"
#include "wizard/relative_folder.h"

#include <shlobj.h>
#include <shlwapi.h>

namespace vt {

std::wstring StartMenuRelativeText(const std::wstring& start_menu, const std::wstring& folder) {
    // Without a known Start menu root the full folder is shown; with one, a folder that has no
    // relative path to it (another drive) also falls back to the full path.
    if (start_menu.empty()) {
        return folder;
    }
    return RelativeFolder(start_menu, folder).value_or(folder);
}

CDlgShortcut::~CDlgShortcut() {
    Destroy();
}

bool CDlgShortcut::OnInitDialog() {
    wchar_t root[MAX_PATH] = {};
    // The all-users Start menu is tried first, and the current user's only when that lookup fails;
    // start_menu_ stays empty if both fail.
    if (::SHGetSpecialFolderPathW(nullptr, root, CSIDL_COMMON_STARTMENU, FALSE) ||
        ::SHGetSpecialFolderPathW(nullptr, root, CSIDL_STARTMENU, FALSE)) {
        start_menu_ = root;
    }
    Page::OnInitDialog();
    EnableFolder();
    return true;
}

void CDlgShortcut::EnableFolder() {
    const BOOL enabled = ::IsDlgButtonChecked(Handle(), MenuOptionId) == BST_CHECKED;
    ::EnableWindow(Item(FolderId), enabled);
    ::EnableWindow(Item(BrowseId), enabled);
}

void CDlgShortcut::DoDataExchange(fw::DataExchange& exchange) {
    if (!exchange.Saving()) {
        desktop_ = session_.createDesktopShortcut;
        menu_ = session_.createMenuShortcut;
        relative_ = StartMenuRelativeText(start_menu_, session_.shortcutFolder);
    }
    exchange.Check(DesktopOptionId, desktop_);
    exchange.Check(MenuOptionId, menu_);
    exchange.Text(FolderId, relative_, MAX_PATH);
    if (exchange.Saving()) {
        session_.createDesktopShortcut = desktop_;
        session_.createMenuShortcut = menu_;
        wchar_t combined[MAX_PATH] = {};
        // When combining fails, the session keeps its previous folder instead of the edited text.
        if (::PathCombineW(combined, start_menu_.c_str(), relative_.c_str()) != nullptr) {
            session_.shortcutFolder = combined;
        }
    } else {
        EnableFolder();
    }
}

bool CDlgShortcut::OnCommand(WORD id, WORD code, HWND) {
    if (code != BN_CLICKED) {
        return false;
    }
    if (id == MenuOptionId) {
        EnableFolder();
        return true;
    }
    if (id == BrowseId) {
        OnBrowse();
        return true;
    }
    return false;
}

void CDlgShortcut::OnBrowse() {
    // Saving first stores the check boxes and any typed folder in the session, so the picker
    // starts from the folder as edited.
    UpdateData(true);
    FolderPicker picker;
    const FolderPicker::MenuChoice choice = picker.PickMenuFolder(
        session_.shortcutFolder, product::UninstallKeyName, LocalizedString(1112));
    // An empty choice leaves the page and the session unchanged.
    if (!choice.folder.empty()) {
        relative_ = choice.relative;
        session_.shortcutFolder = choice.folder;
        UpdateData(false);
    }
}

void CDlgShortcut::RefreshTexts() {
    ::SetDlgItemTextW(Handle(), GroupId, LocalizedString(1009).c_str());
    ::SetDlgItemTextW(Handle(), MenuOptionId, LocalizedString(1112).c_str());
    ::SetDlgItemTextW(Handle(), BrowseId, LocalizedString(1008).c_str());
    ::SetDlgItemTextW(Handle(), DesktopOptionId, LocalizedString(1113).c_str());
    ::SetDlgItemTextW(Handle(), StatusId, LocalizedString(1106, {LocalizedString(1006)}).c_str());
}

// Widening stretches each row and moves Browse right with the edge; only the status line moves
// down by dy.
void CDlgShortcut::Grow(int dx, int dy) {
    ShiftControl(GroupId, 0, 0, dx, 0);
    ShiftControl(MenuOptionId, 0, 0, dx, 0);
    ShiftControl(FolderId, 0, 0, dx, 0);
    ShiftControl(BrowseId, dx, 0, 0, 0);
    ShiftControl(DesktopOptionId, 0, 0, dx, 0);
    ShiftControl(StatusId, 0, dy, dx, 0);
}

} // namespace vt
