/*
 * Registers and removes the sample product's file association under HKEY_CLASSES_ROOT. It maps the
 * extension to the class, the class to its name, and the class's open command, each as a default
 * value, then tells the shell.
 */
#include "sample/product/association.h"

#include "support/unique_handle.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace vt::sample {
namespace {

bool set_default(const std::wstring& key, const std::wstring& value) {
    unique_hkey handle;
    if (::RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), handle.put()) != ERROR_SUCCESS) {
        return false;
    }
    // The size counts the terminator, so "ab" takes 6 bytes.
    return ::RegSetValueExW(
               handle.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

} // namespace

bool RegisterAssociation(const std::wstring& program) {
    // A failed step skips the steps after it, yet the shell is notified either way. A program
    // C:\P\Plankwise.exe gives the command "C:\P\Plankwise.exe" "%1".
    const bool done = set_default(ProjectExtension, ProjectClass) &&
                      set_default(ProjectClass, L"Plankwise Project") &&
                      set_default(std::wstring(ProjectClass) + L"\\shell\\open\\command",
                                  L"\"" + program + L"\" \"%1\"");
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return done;
}

void RemoveAssociation() {
    ::SHDeleteKeyW(HKEY_CLASSES_ROOT, ProjectExtension);
    ::SHDeleteKeyW(HKEY_CLASSES_ROOT, ProjectClass);
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace vt::sample
