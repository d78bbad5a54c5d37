// What tells a file apart from another one at the same place: its size, its last
// write time and its attributes, as the file system reports them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vt {

struct FileIdentity {
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;

    // The same file: size and last write time (attributes change alone).
    [[nodiscard]] bool SameFile(const FileIdentity& other) const noexcept {
        return size == other.size && writeTime == other.writeTime;
    }
};

// The identity of the file at `path`; none when there is no file there.
[[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::wstring& path) noexcept;

// Whether a file (not a folder) is at `path`.
[[nodiscard]] bool IsFile(const std::wstring& path) noexcept;

} // namespace vt
