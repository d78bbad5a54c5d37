/*
 * Wraps registry calls so that a missing key or value comes back as null or false while any other
 * failing status is thrown through ThrowWin32Error. Keys come back in unique_hkey, which closes
 * them. ReadString asks for the size first and then the data, accepting only wide strings that end
 * with a terminator.
 */
#include "support/registry.h"

#include "support/win32_error.h"

#include <vector>

namespace vt {

unique_hkey CreateKey(HKEY root, const std::wstring& subkey) {
    unique_hkey key;
    const LSTATUS status = ::RegCreateKeyW(root, subkey.c_str(), key.put());
    if (status != ERROR_SUCCESS) {
        ThrowWin32Error(static_cast<DWORD>(status));
    }
    return key;
}

unique_hkey OpenKey(HKEY root, const std::wstring& subkey) {
    unique_hkey key;
    const LSTATUS status = ::RegOpenKeyW(root, subkey.c_str(), key.put());
    // Only a missing key is a normal result; a key that cannot be opened for other reasons, such
    // as access, throws.
    if (status == ERROR_FILE_NOT_FOUND) {
        return {};
    }
    if (status != ERROR_SUCCESS) {
        ThrowWin32Error(static_cast<DWORD>(status));
    }
    return key;
}

bool ReadString(HKEY key, const std::wstring& name, std::wstring& text) {
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer this call fills in only the type and the size in bytes.
    LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (status != ERROR_SUCCESS) {
        ThrowWin32Error(static_cast<DWORD>(status));
    }
    // The size is in bytes: an odd count, such as 11, cannot hold whole wchar_t units.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size % 2 != 0) {
        return false;
    }
    if (size == 0) {
        text.clear();
        return true;
    }
    std::vector<wchar_t> buffer(size / 2);
    // If the value has grown since the first query, this call fails with ERROR_MORE_DATA and
    // throws.
    status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status != ERROR_SUCCESS) {
        ThrowWin32Error(static_cast<DWORD>(status));
    }
    const std::size_t units = size / 2;
    // L"abc" with its terminator is 8 bytes, so 4 units; the last must be L'\0' and `text`
    // receives 3 characters.
    if (units == 0 || units > buffer.size() || buffer[units - 1] != L'\0') {
        return false;
    }
    text.assign(buffer.data(), units - 1);
    return true;
}

bool ReadNumber(HKEY key, const std::wstring& name, DWORD& number) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(&value), &size);
    // ERROR_MORE_DATA means the value is larger than 4 bytes, and is treated as a wrong size, not
    // as a failure.
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_MORE_DATA) {
        return false;
    }
    if (status != ERROR_SUCCESS) {
        ThrowWin32Error(static_cast<DWORD>(status));
    }
    if (type != REG_DWORD || size != sizeof value) {
        return false;
    }
    number = value;
    return true;
}

} // namespace vt
