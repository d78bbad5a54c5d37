/*
 * Wraps the shell's folder browser. PickFolder and PickMenuFolder reset the picker, run Browse and
 * reset it again, so no state or COM initialization outlives a call. Browse picks a starting path
 * (an absolute initial folder, else the tree's root, else Documents), appends the subfolder
 * through Normalize and opens the dialog, whose static Callback hands each notice to
 * OnBrowseMessage through the `this` pointer passed as lParam. OnBrowseMessage selects the nearest
 * existing folder on open, tells its own selections from the person's, and keeps path_ and the
 * edit box in step. Typed text is checked by ValidateTyped, reached from the validation notice or
 * from the subclassed OK button, and an accepted text sets validated_ so Browse returns it. With a
 * root, path_ is kept relative to the root's parent between steps.
 */
#include "wizard/folder_picker.h"

#include "framework/callback_boundary.h"
#include "lang/language_code.h"
#include "support/error_text.h"
#include "support/message_box.h"
#include "support/test_point.h"
#include "wizard/relative_folder.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <shlwapi.h>

#include <vector>

namespace vt {
namespace {

using unique_co_text = unique_handle<PWSTR, &::CoTaskMemFree>;

// The components of a path, without empty ones.
std::vector<std::wstring> components(const std::wstring& path) {
    // Both slash kinds separate, and empty parts are dropped: "C:\a//b\" gives {"C:", "a", "b"}.
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : path) {
        if (c == L'\\' || c == L'/') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}

// Any character that PathGetCharTypeW classes as invalid or as a wildcard fails the text; an empty
// text passes.
bool valid_path_characters(const std::wstring& text) {
    for (wchar_t c : text) {
        const UINT type = ::PathGetCharTypeW(c);
        if (type == GCT_INVALID || (type & GCT_WILD) != 0) {
            return false;
        }
    }
    return true;
}

bool is_directory(const std::wstring& path) {
    // A missing path, or one whose attributes cannot be read, is not a directory.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

FolderPicker::~FolderPicker() {
    Reset();
}

// CoUninitialize runs only to balance a CoInitialize that Browse made.
void FolderPicker::Reset() {
    root_.reset();
    if (com_initialized_) {
        ::CoUninitialize();
        com_initialized_ = false;
    }
    root_parent_.clear();
    root_parent_known_ = false;
    path_.clear();
    subfolder_.clear();
    title_.clear();
    selection_.clear();
    own_selection_.clear();
    dialog_ready_ = false;
    tree_had_selection_ = false;
    validated_ = false;
    edit_ = nullptr;
}

const std::wstring& FolderPicker::RootParent() {
    // Set before the lookup, so a failed lookup is remembered as an empty parent and not retried.
    if (!root_parent_known_) {
        root_parent_known_ = true;
        wchar_t path[MAX_PATH] = {};
        if (root_ && ::SHGetPathFromIDListW(root_.get(), path)) {
            ::PathRemoveFileSpecW(path);
            root_parent_ = path;
        }
    }
    return root_parent_;
}

std::wstring FolderPicker::PickFolder(const std::wstring& initial, const std::wstring& subfolder,
                                      const std::wstring& title) {
    // Reset on both sides of the dialog; the result is copied out before the second Reset clears
    // path_.
    Reset();
    title_ = title;
    const bool ok = Browse(initial, subfolder);
    std::wstring result = ok ? path_ : std::wstring();
    Reset();
    return result;
}

FolderPicker::MenuChoice FolderPicker::PickMenuFolder(const std::wstring& initial,
                                                      const std::wstring& subfolder,
                                                      const std::wstring& title) {
    Reset();
    title_ = title;
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_PROGRAMS, root_.put());
    MenuChoice choice;
    if (Browse(initial, subfolder)) {
        choice.folder = path_;
        // Taken before Reset clears the root's parent.
        choice.relative = RelativeToRootParent();
    }
    Reset();
    return choice;
}

bool FolderPicker::Browse(const std::wstring& initial, const std::wstring& subfolder) {
    // Kept for ShowError, which falls back to it when no dialog window is given.
    owner_ = ThreadWindowOwner();
    if (!com_initialized_) {
        const HRESULT result = ::CoInitialize(nullptr);
        if (FAILED(result)) {
            ShowError(owner_, result);
            return false;
        }
        com_initialized_ = true;
    }
    dialog_ready_ = false;
    validated_ = false;
    tree_had_selection_ = false;
    selection_.clear();
    own_selection_.clear();

    path_.clear();
    // A relative initial folder is ignored; the tree's root, when there is one, supplies the start
    // instead.
    if (!initial.empty() && !::PathIsRelativeW(initial.c_str())) {
        path_ = initial;
    } else if (root_) {
        wchar_t root_path[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(root_.get(), root_path)) {
            path_ = root_path;
        }
    }
    // "C:" becomes "C:\", naming the drive's root rather than its current directory.
    if (!path_.empty() && path_.back() == L':') {
        path_ += L'\\';
    }
    if (path_.empty()) {
        unique_co_text documents;
        if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, documents.put()))) {
            path_ = documents.get();
        }
    }
    // A subfolder with an invalid or wildcard character is dropped entirely, and with it the edit
    // box.
    subfolder_ = valid_path_characters(subfolder) ? subfolder : std::wstring();
    // With a root, path_ may now be relative to the root's parent, even ".", so BFFM_INITIALIZED
    // joins it back before selecting.
    Normalize();

    BROWSEINFOW info{};
    info.hwndOwner = owner_;
    info.pidlRoot = root_.get();
    info.lpszTitle = title_.empty() ? nullptr : title_.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE;
    if (!subfolder_.empty()) {
        // BIF_VALIDATE makes the dialog send BFFM_VALIDATEFAILEDW for typed text it cannot take as
        // a folder.
        info.ulFlags |= BIF_EDITBOX | BIF_VALIDATE;
    }
    info.lpfn = &FolderPicker::Callback;
    // The static Callback gets the picker back from this value.
    info.lParam = reinterpret_cast<LPARAM>(this);
    const unique_pidl chosen(::SHBrowseForFolderW(&info));
    if (!chosen) {
        // A typed folder that was accepted closes the dialog without an item.
        return validated_;
    }
    wchar_t path[MAX_PATH] = {};
    // An item with no file-system path is not a result.
    if (!::SHGetPathFromIDListW(chosen.get(), path)) {
        return false;
    }
    // A folder typed into the edit box was taken when OK was pressed.
    if (!validated_) {
        // Otherwise the tree's item is the result, as an absolute path.
        path_ = path;
    }
    return true;
}

void FolderPicker::ShowInBox(const std::wstring& text) {
    ::SetWindowTextW(edit_, text.c_str());
    ::SendMessageW(edit_, EM_SETSEL, 0, -1);
}

int FolderPicker::EndsWith(const std::wstring& p) const {
    // Compared from the end, case-insensitively: for a path C:\Tools\Vendor\App, "Vendor\App"
    // gives 2 and "App\X" gives 0.
    const std::vector<std::wstring> mine = components(path_);
    const std::vector<std::wstring> theirs = components(p);
    // A path of fewer than two components, such as a bare drive, never matches.
    if (mine.size() < 2 || theirs.empty() || theirs.size() > mine.size()) {
        return 0;
    }
    for (std::size_t i = 1; i <= theirs.size(); ++i) {
        if (::lstrcmpiW(mine[mine.size() - i].c_str(), theirs[theirs.size() - i].c_str()) != 0) {
            return 0;
        }
    }
    return static_cast<int>(theirs.size());
}

void FolderPicker::Normalize() {
    if (subfolder_.empty()) {
        return;
    }
    // Example: path C:\Tools\Vendor, subfolder Vendor\App; "Vendor\App" does not match, "Vendor"
    // does, so only "App" is appended, giving C:\Tools\Vendor\App. When no leading part matches,
    // the whole subfolder is appended.
    if (EndsWith(subfolder_) == 0) {
        // The longest leading part of the subfolder that the path already ends with.
        std::vector<std::wstring> leading = components(subfolder_);
        const std::size_t total = leading.size();
        while (!leading.empty()) {
            std::wstring joined;
            for (const std::wstring& part : leading) {
                joined += (joined.empty() ? L"" : L"\\") + part;
            }
            if (EndsWith(joined) != 0) {
                break;
            }
            leading.pop_back();
        }
        std::wstring rest;
        // Read again because `leading` has been shortened.
        const std::vector<std::wstring> all = components(subfolder_);
        for (std::size_t i = leading.size(); i < total; ++i) {
            rest += (rest.empty() ? L"" : L"\\") + all[i];
        }
        wchar_t appended[MAX_PATH] = {};
        // A path too long for the buffer, or a PathAppendW that fails, leaves path_ without the
        // subfolder.
        if (path_.size() < MAX_PATH) {
            path_.copy(appended, MAX_PATH - 1);
            if (::PathAppendW(appended, rest.c_str())) {
                path_ = appended;
            }
        }
    }
    if (!RootParent().empty()) {
        if (const auto relative = RelativeFolder(root_parent_, path_)) {
            // The root's parent itself becomes "."; when RelativeFolder gives no relative form,
            // path_ stays absolute.
            path_ = relative->empty() ? L"." : *relative;
        }
    }
}

std::wstring FolderPicker::RelativeToRootParent() {
    if (RootParent().empty()) {
        // Without a root's parent the absolute path is the relative choice too.
        return path_;
    }
    return RelativeFolder(root_parent_, path_).value_or(path_);
}

HRESULT FolderPicker::ValidateTyped(const std::wstring& typed) {
    // Rejected before copying, so the copy below is never cut short; the zeroed buffer keeps it
    // terminated.
    if (typed.size() >= MAX_PATH) {
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    wchar_t text[MAX_PATH] = {};
    typed.copy(text, MAX_PATH - 1);
    ::PathRemoveBlanksW(text);
    ::PathRemoveBackslashW(text);
    // "D:" becomes "D:\", naming the drive's root; index 3 is within the buffer.
    if (text[0] != L'\0' && text[1] == L':' && text[2] == L'\0') {
        text[2] = L'\\';
        text[3] = L'\0';
    }
    // A relative name is read below the Start menu's folder in its tree (the box
    // shows folders relative to it), else below the tree's selection, as Windows
    // reads a folder typed into its box; an empty box names that folder itself.
    const std::wstring base = !RootParent().empty() ? root_parent_ : selection_;
    if (text[0] == L'\0') {
        // An empty box stands for the base, or the current directory when there is no base.
        if (base.empty() ? ::GetCurrentDirectoryW(MAX_PATH, text) == 0
                         : base.copy(text, MAX_PATH - 1) == 0) {
            return HRESULT_FROM_WIN32(::GetLastError());
        }
    }
    wchar_t full[MAX_PATH] = {};
    BOOL qualified = FALSE;
    if (!base.empty()) {
        wchar_t previous[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, previous);
        // PathSearchAndQualifyW resolves relative names against the process's current directory,
        // so it is switched to the base for the call and switched back after, whether qualifying
        // succeeded or not.
        if (!::SetCurrentDirectoryW(base.c_str())) {
            return HRESULT_FROM_WIN32(::GetLastError());
        }
        qualified = ::PathSearchAndQualifyW(text, full, MAX_PATH);
        ::SetCurrentDirectoryW(previous);
    } else {
        qualified = ::PathSearchAndQualifyW(text, full, MAX_PATH);
    }
    bool accepted = qualified != FALSE && valid_path_characters(full);
    // The folder must lie below the root's parent: their common prefix must be the whole of it, so
    // with a parent C:\X\Start Menu, C:\X\Start Menu\Programs\App passes and D:\App fails.
    if (accepted && !root_parent_.empty()) {
        accepted = ::PathCommonPrefixW(root_parent_.c_str(), full, nullptr) ==
                   static_cast<int>(root_parent_.size());
    }
    if (!accepted) {
        return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
    }
    // An absolute path; validated_ lets Browse return it even when the dialog hands back no item.
    path_ = full;
    validated_ = true;
    return S_OK;
}

void FolderPicker::ShowError(HWND window, HRESULT code) const {
    // Without an owner, the box reads as the user's own interface language does.
    ShowOwnedMessage(window != nullptr ? window : owner_, ErrorText(code), nullptr,
                     MB_OK | MB_ICONEXCLAMATION,
                     IsRightToLeft(LanguageOfLangId(::GetUserDefaultUILanguage())));
}

int CALLBACK FolderPicker::Callback(HWND window, UINT message, LPARAM lparam, LPARAM data) {
    int result = 0;
    fw::GuardCallback([&] {
        // `data` is the lParam that Browse set; result stays 0 unless the handler returns.
        result = reinterpret_cast<FolderPicker*>(data)->OnBrowseMessage(window, message, lparam);
    });
    return result;
}

LRESULT CALLBACK FolderPicker::DialogSubclass(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam, UINT_PTR id, DWORD_PTR data) {
    bool refused = false;
    fw::GuardCallback([&] {
        auto* picker = reinterpret_cast<FolderPicker*>(data);
        // A refused text returns 0 without passing the command on, so OK is swallowed; an accepted
        // one goes on and closes the dialog.
        if (message == WM_COMMAND && LOWORD(wparam) == IDOK && picker->edit_ != nullptr) {
            // OK takes the folder that the edit box names, checked here: Wine's
            // dialog hands back the tree's selection whatever the box says and
            // never asks the callback, and a refused text keeps the dialog open
            // on both.
            const int length = ::GetWindowTextLengthW(picker->edit_);
            // One more character for the terminating null, trimmed afterwards to the count copied.
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            text.resize(
                static_cast<std::size_t>(::GetWindowTextW(picker->edit_, text.data(), length + 1)));
            if (const HRESULT error = picker->ValidateTyped(text); FAILED(error)) {
                picker->ShowError(window, error);
                refused = true;
            }
        } else if (message == WM_NCDESTROY) {
            ::RemoveWindowSubclass(window, &FolderPicker::DialogSubclass, id);
        }
    });
    return refused ? 0 : ::DefSubclassProc(window, message, wparam, lparam);
}

int FolderPicker::OnBrowseMessage(HWND window, UINT message, LPARAM lparam) {
    switch (message) {
    case BFFM_INITIALIZED: {
        std::wstring candidate = path_;
        bool have_candidate = true;
        if (!RootParent().empty()) {
            wchar_t joined[MAX_PATH] = {};
            // With a root, path_ is relative to the root's parent and is joined back to an
            // absolute path; a failed join means no initial selection.
            have_candidate = ::PathCombineW(joined, root_parent_.c_str(), path_.c_str()) != nullptr;
            candidate = joined;
        }
        bool reached = false;
        if (have_candidate) {
            wchar_t walk[MAX_PATH] = {};
            candidate.copy(walk, MAX_PATH - 1);
            // Walks up to the nearest existing folder: if C:\Tools\Vendor\App does not exist,
            // C:\Tools\Vendor is tried, then C:\Tools; PathRemoveFileSpecW fails when nothing is
            // left to remove.
            while (!(reached = is_directory(walk))) {
                if (!::PathRemoveFileSpecW(walk)) {
                    break;
                }
            }
            if (reached) {
                // Recorded before selecting, so the selection notice that follows is known as the
                // picker's own.
                own_selection_ = walk;
                ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(walk));
                ::SendMessageW(window, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>(walk));
            }
        }
        if (!subfolder_.empty()) {
            // The edit box exists only with BIF_EDITBOX, set when there is a subfolder.
            edit_ = ::FindWindowExW(window, nullptr, L"Edit", nullptr);
        }
        // The subclass lets OK check the typed folder before the dialog closes.
        if (edit_ != nullptr) {
            ::SetWindowSubclass(window, &FolderPicker::DialogSubclass, 0,
                                reinterpret_cast<DWORD_PTR>(this));
        }
        if (reached && edit_ != nullptr) {
            // The box shows the intended folder, subfolder included, not the existing ancestor the
            // tree selected.
            ShowInBox(path_);
        }
        // Set last: selection notices sent while the dialog opens do not count as the person's.
        dialog_ready_ = true;
        TestPoint("folder picker");
        return 0;
    }
    case BFFM_SELCHANGED: {
        wchar_t path[MAX_PATH] = {};
        const bool has_path =
            lparam != 0 &&
            ::SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lparam), path) != FALSE;
        // Only a change of a selection that the tree already had is the
        // person's. The picker's own initial selection, often the nearest
        // existing parent of the folder (whether its notice comes while the
        // dialog opens or after), and the first item that a tree selects by
        // itself when it gets the focus without a selection (when the initial
        // one could not be made) leave the folder as it is, and the edit box,
        // which the dialog may have set to the item's name, shows it.
        const bool own =
            has_path && !own_selection_.empty() && ::lstrcmpiW(path, own_selection_.c_str()) == 0;
        if (dialog_ready_ && !own) {
            own_selection_.clear(); // from now on, that folder too is the person's
        }
        const bool persons = dialog_ready_ && tree_had_selection_ && !own;
        tree_had_selection_ = true;
        // The base for relative names typed into the box.
        selection_ = has_path ? path : L"";
        if (persons && has_path) {
            // A picked C:\Tools with subfolder Vendor\App becomes C:\Tools\Vendor\App.
            path_ = path;
            Normalize();
        }
        if (edit_ != nullptr) {
            ShowInBox(path_);
        }
        // Without a subfolder, OK is offered only for items that have a file-system path; with
        // one, OK stays on and the typed text is checked instead.
        if (subfolder_.empty() && dialog_ready_) {
            ::SendMessageW(window, BFFM_ENABLEOK, 0, has_path ? TRUE : FALSE);
        }
        return 0;
    }
    case BFFM_VALIDATEFAILEDW: {
        // `lparam` is the typed text; returning 0 lets the dialog close, 1 keeps it open.
        const HRESULT error = ValidateTyped(reinterpret_cast<const wchar_t*>(lparam));
        if (SUCCEEDED(error)) {
            return 0;
        }
        ShowError(window, error);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace vt
