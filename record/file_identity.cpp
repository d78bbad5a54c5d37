/*
 * Reads a file's size, last write time and attributes in one GetFileAttributesExW call, and tells
 * files from folders. A missing path or a folder gives no identity.
 */
#include "record/file_identity.h"

namespace vt {

std::optional<FileIdentity> IdentityOf(const std::wstring& path) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    // Both 64-bit values join their 32-bit halves: a high part of 1 and a low part of 0 give
    // 4294967296.
    return FileIdentity{(std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
                        (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                            data.ftLastWriteTime.dwLowDateTime,
                        data.dwFileAttributes};
}

bool IsFile(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace vt
