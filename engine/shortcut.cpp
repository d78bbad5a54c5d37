/*
 * Creates shell link files through the shell's IShellLinkW object and finds the desktop folder.
 * CreateShortcut works out the working folder and the link name from the target, and builds the
 * link's path with ShortcutFile. It then initialises COM for the duration of the call and saves
 * the link through IPersistFile. The two small RAII classes undo the COM initialisation and
 * release the interfaces on every return.
 */
#include "engine/shortcut.h"

#include "support/unique_handle.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace vt {
namespace {

// FALSE means the folder is not created when it is missing.
BOOL special_folder(HWND owner, wchar_t* path, int csidl) {
    return ::SHGetSpecialFolderPathW(owner, path, csidl, FALSE);
}

// COM for this thread, for as long as the object lives.
class ComApartment {
public:
    ComApartment() : result_(::CoInitialize(nullptr)) {}
    ~ComApartment() {
        // S_FALSE means COM was already initialised on this thread, which still needs its own
        // matching CoUninitialize; a failed CoInitialize gets none.
        if (Ready()) {
            ::CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    [[nodiscard]] bool Ready() const noexcept { return result_ == S_OK || result_ == S_FALSE; }

private:
    HRESULT result_;
};

// An interface pointer, released at the end.
template <class Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    Interface* operator->() const noexcept { return pointer_; }
    // This is the address that CoCreateInstance or QueryInterface fills with the new interface.
    [[nodiscard]] void** put() noexcept { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

} // namespace

bool CreateShortcut(const std::wstring& target, const std::wstring& folder, const wchar_t* name,
                    std::wstring& shortcut_path) {
    // The working folder: the target without its file name.
    wchar_t working[MAX_PATH] = {};
    if (target.empty() || target.size() >= MAX_PATH) {
        return false;
    }
    target.copy(working, MAX_PATH - 1);
    // Example: C:\App\app.exe gives the working folder C:\App; a bare file name leaves nothing and
    // is refused.
    if (!::PathRemoveFileSpecW(working) || working[0] == L'\0') {
        return false;
    }
    // The link's file name.
    std::wstring link_name;
    if (name != nullptr) {
        link_name = name;
    } else {
        wchar_t file[MAX_PATH] = {};
        // Example: C:\App\app.exe gives the link name "app".
        std::wstring(::PathFindFileNameW(target.c_str())).copy(file, MAX_PATH - 1);
        ::PathRemoveExtensionW(file);
        link_name = file;
    }
    const std::wstring link = ShortcutFile(folder, link_name);
    if (link.empty()) {
        return false;
    }

    const ComApartment com;
    if (!com.Ready()) {
        return false;
    }
    ComPointer<IShellLinkW> shell_link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  shell_link.put()))) {
        return false;
    }
    shell_link->SetPath(target.c_str());
    shell_link->SetWorkingDirectory(working);
    ComPointer<IPersistFile> file;
    if (FAILED(shell_link->QueryInterface(IID_IPersistFile, file.put())) ||
        FAILED(file->Save(link.c_str(), TRUE))) {
        return false;
    }
    shortcut_path = link;
    return true;
}

std::wstring ShortcutFile(const std::wstring& folder, const std::wstring& name) {
    wchar_t link[MAX_PATH] = {};
    if (folder.size() >= MAX_PATH) {
        return {};
    }
    folder.copy(link, MAX_PATH - 1);
    // Four characters are held back for ".lnk", so the full name stays below MAX_PATH.
    if (!::PathAppendW(link, name.c_str()) || ::wcslen(link) + 4 >= MAX_PATH) {
        return {};
    }
    return std::wstring(link) + L".lnk";
}

std::wstring DesktopFolder(HWND owner) {
    wchar_t path[MAX_PATH] = {};
    // The all-users desktop is tried first; the user's own desktop is tried only when that lookup
    // fails.
    if (special_folder(owner, path, CSIDL_COMMON_DESKTOPDIRECTORY) ||
        special_folder(owner, path, CSIDL_DESKTOPDIRECTORY)) {
        return path;
    }
    return {};
}

} // namespace vt
