/*
 * Brings a machine back to a state without the product: it finds special folders and folders of
 * the build, deletes folder trees including read-only files, and clears the product's run journal,
 * registry keys, data folders, samples and shortcuts.
 */
#include "installed_product.h"

#include "record/run_journal.h"
#include "support/product_constants.h"

#include <boost/filesystem/operations.hpp>

#include <windows.h>
#include <shlobj.h>

namespace vt::test {

std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return path;
}

std::wstring BuildPath(const std::wstring& relative) {
    wchar_t own[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring folder = own;
    // The first erase drops the program's file name and the second drops its folder. So for
    // X\bin\tests.exe, BuildPath(L"sample") gives X\sample.
    folder.erase(folder.find_last_of(L'\\'));
    folder.erase(folder.find_last_of(L'\\'));
    return folder + L"\\" + relative;
}

void RemoveTree(const std::wstring& path) {
    namespace fs = boost::filesystem;
    boost::system::error_code error;
    // Attributes are set to normal first so that read-only entries can be deleted. Errors end the
    // walk and are then ignored.
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
         it.increment(error)) {
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path, error);
}

void RemoveInstalledProduct(const std::wstring& install_folder,
                            const std::wstring& shortcut_folder) {
    RunJournal::Remove(RunJournal::DefaultPath());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, product::UninstallKey);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, product::MakerKey);
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pwproj");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Vantorel.Plankwise.Project");
    RemoveTree(SpecialFolder(CSIDL_COMMON_APPDATA) + L"\\Vantorel");
    RemoveTree(SpecialFolder(CSIDL_APPDATA) + L"\\Vantorel");
    const std::wstring desktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    RemoveTree(desktop + L"\\Plankwise Examples");
    ::DeleteFileW((desktop + L"\\Plankwise 6.07.lnk").c_str());
    // An empty argument skips that folder.
    if (!install_folder.empty()) {
        RemoveTree(install_folder);
    }
    if (!shortcut_folder.empty()) {
        RemoveTree(shortcut_folder);
    }
}

} // namespace vt::test
