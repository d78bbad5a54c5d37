#include "signature.h"

#include "support/unique_handle.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace vt::tool {
namespace {

// Where the signature of an image lies, read from its first bytes.
struct SignatureLocation {
    std::size_t entry = 0;    // file offset of the security entry of the data directories
    std::size_t checksum = 0; // file offset of the optional header's CheckSum
    std::uint64_t table = 0;  // file offset and size of the certificate table
    std::uint64_t table_size = 0;
};

template <class Value>
bool read_at(const std::string& bytes, std::size_t offset, Value& value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Value)) {
        return false;
    }
    std::memcpy(&value, bytes.data() + offset, sizeof(Value));
    return true;
}

// The location of the security entry in the headers of a PE32 or PE32+ image;
// nothing when the bytes are no such image's headers.
template <class OptionalHeader>
std::optional<SignatureLocation> locate_in(const std::string& headers, std::size_t optional) {
    OptionalHeader header;
    if (!read_at(headers, optional, header) ||
        header.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_SECURITY) {
        return std::nullopt;
    }
    const IMAGE_DATA_DIRECTORY& security = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
    return SignatureLocation{optional + offsetof(OptionalHeader, DataDirectory) +
                                 IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY),
                             optional + offsetof(OptionalHeader, CheckSum), security.VirtualAddress,
                             security.Size};
}

std::optional<SignatureLocation> locate(const std::string& headers) {
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    WORD magic = 0;
    if (!read_at(headers, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !read_at(headers, static_cast<std::size_t>(dos.e_lfanew), signature) ||
        signature != IMAGE_NT_SIGNATURE) {
        return std::nullopt;
    }
    const std::size_t optional =
        static_cast<std::size_t>(dos.e_lfanew) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    if (!read_at(headers, optional, magic)) {
        return std::nullopt;
    }
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        return locate_in<IMAGE_OPTIONAL_HEADER32>(headers, optional);
    }
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        return locate_in<IMAGE_OPTIONAL_HEADER64>(headers, optional);
    }
    return std::nullopt;
}

bool write_zeros(HANDLE file, std::size_t offset, DWORD count) {
    const char zeros[8] = {};
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    return count <= sizeof zeros && ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ::WriteFile(file, zeros, count, &written, nullptr) && written == count;
}

} // namespace

Unsigning DropSignature(const std::wstring& path) noexcept {
    try {
        const unique_file file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size;
        if (!file || !::GetFileSizeEx(file.get(), &size)) {
            return Unsigning::failed;
        }
        // The headers lie within the image's first pages.
        std::string headers(static_cast<std::size_t>(std::min<LONGLONG>(size.QuadPart, 65536)),
                            '\0');
        DWORD read = 0;
        if (!::ReadFile(file.get(), headers.data(), static_cast<DWORD>(headers.size()), &read,
                        nullptr) ||
            read != headers.size()) {
            return Unsigning::failed;
        }
        const auto location = locate(headers);
        if (!location) {
            return Unsigning::failed;
        }
        if (location->table == 0 && location->table_size == 0) {
            return Unsigning::was_unsigned;
        }
        // The table ends the file, up to the padding to eight bytes that signers add.
        const auto file_size = static_cast<std::uint64_t>(size.QuadPart);
        const std::uint64_t end = location->table + location->table_size;
        if (location->table == 0 || end > file_size || (end + 7) / 8 * 8 < file_size) {
            return Unsigning::failed;
        }
        LARGE_INTEGER table;
        table.QuadPart = static_cast<LONGLONG>(location->table);
        if (!write_zeros(file.get(), location->entry, sizeof(IMAGE_DATA_DIRECTORY)) ||
            !write_zeros(file.get(), location->checksum, sizeof(DWORD)) ||
            !::SetFilePointerEx(file.get(), table, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(file.get())) {
            return Unsigning::failed;
        }
        return Unsigning::signature_dropped;
    } catch (...) {
        return Unsigning::failed;
    }
}

} // namespace vt::tool
