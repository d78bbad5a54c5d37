// A stand-in of the DirectX setup library for the sample payload and the tests:
// the three exports the installer uses, with their arguments and calling
// convention. What it reports is chosen through the environment:
//   VT_DSETUP_VERSION    version, hexadecimal (default 00040009)
//   VT_DSETUP_REVISION   revision, hexadecimal (default 00000387)
//   VT_DSETUP_RESULT     result of DirectXSetupW, decimal (default 0)
//   VT_DSETUP_PROGRESS   how many progress callbacks (reason 18) it makes (default 5)
//   VT_DSETUP_CHECK_DISPATCH  when set, a message is posted to the parent window
//                        before each progress callback, and the setup fails (-5)
//                        when the callback did not dispatch it
//   VT_DSETUP_SEEN       a file that DirectXSetupW writes its folder and flags to
//                        (UTF-16, "folder|flags" in hexadecimal) before it checks them
// A callback that answers IDCANCEL ends this stand-in's setup at once with -16,
// its own choice of a failure.
// DirectXSetupW fails with -3 unless its source folder is the one the library
// was loaded from (where its packages lie), and with -4 unless its flags are
// 0x00010018 (the DirectX core with the display and sound drivers).
#include "support/unique_handle.h"

#include <windows.h>

#include <cwchar>
#include <string>

using DSetupCallback = DWORD(WINAPI*)(DWORD reason, DWORD message_type, LPSTR message, LPSTR name,
                                      void* info);

namespace {

DSetupCallback registered = nullptr;

constexpr DWORD directx_flags = 0x00010018;
constexpr INT wrong_folder = -3;
constexpr INT wrong_flags = -4;
constexpr INT cancelled = -16;

// Writes what the installer handed over, for the test to compare.
void note_arguments(const wchar_t* folder, DWORD flags) noexcept {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VT_DSETUP_SEEN", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    wchar_t text[MAX_PATH + 16] = {};
    const int size =
        ::_snwprintf(text, MAX_PATH + 15, L"%ls|%08lX", folder != nullptr ? folder : L"",
                     static_cast<unsigned long>(flags));
    const vt::unique_file file(::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    DWORD written = 0;
    ::WriteFile(file.get(), text, static_cast<DWORD>(size > 0 ? size : 0) * sizeof(wchar_t),
                &written, nullptr);
}

// A folder without its trailing separators, for comparison.
std::wstring bare(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder;
}

// Whether `folder` names the folder this library was loaded from.
bool is_own_folder(const wchar_t* folder) noexcept {
    HMODULE self = nullptr;
    wchar_t path[MAX_PATH] = {};
    if (folder == nullptr ||
        !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&is_own_folder), &self) ||
        ::GetModuleFileNameW(self, path, MAX_PATH) == 0) {
        return false;
    }
    try {
        std::wstring own = path;
        const auto cut = own.find_last_of(L"\\/");
        own.resize(cut == std::wstring::npos ? 0 : cut);
        return ::CompareStringOrdinal(bare(own).c_str(), -1, bare(folder).c_str(), -1, TRUE) ==
               CSTR_EQUAL;
    } catch (...) {
        return false;
    }
}

DWORD setting(const wchar_t* name, DWORD fallback, int base) {
    wchar_t value[32] = {};
    if (::GetEnvironmentVariableW(name, value, 32) == 0) {
        return fallback;
    }
    return static_cast<DWORD>(std::wcstoul(value, nullptr, base));
}

} // namespace

extern "C" {

__declspec(dllexport) INT WINAPI DirectXSetupGetVersion(DWORD* version, DWORD* revision) {
    if (version != nullptr) {
        *version = setting(L"VT_DSETUP_VERSION", 0x00040009, 16);
    }
    if (revision != nullptr) {
        *revision = setting(L"VT_DSETUP_REVISION", 0x00000387, 16);
    }
    return 1;
}

__declspec(dllexport) INT WINAPI DirectXSetupSetCallback(DSetupCallback callback) {
    registered = callback;
    return 0;
}

__declspec(dllexport) INT WINAPI DirectXSetupW(HWND window, LPWSTR folder, DWORD flags) {
    note_arguments(folder, flags);
    if (!is_own_folder(folder)) {
        return wrong_folder;
    }
    if (flags != directx_flags) {
        return wrong_flags;
    }
    const DWORD steps = setting(L"VT_DSETUP_PROGRESS", 5, 10);
    const bool check_dispatch = setting(L"VT_DSETUP_CHECK_DISPATCH", 0, 10) != 0;
    char message[] = "Installing DirectX components";
    char name[] = "DirectX";
    for (DWORD i = 0; i < steps && registered != nullptr; ++i) {
        if (check_dispatch) {
            ::PostMessageW(window, WM_NULL, 0, 0);
        }
        if (registered(18, 0, message, name, nullptr) == IDCANCEL) {
            return cancelled;
        }
        MSG left;
        if (check_dispatch && ::PeekMessageW(&left, window, WM_NULL, WM_NULL, PM_NOREMOVE)) {
            return -5; // the parent's messages waited through the callback
        }
        ::Sleep(10);
    }
    return static_cast<INT>(setting(L"VT_DSETUP_RESULT", 0, 10));
}

} // extern "C"
