/*
 * Makes a unique temporary name for a backup and can copy or move a file there with its attributes
 * kept. MakeBackup reserves the name through GetTempFileNameW, deletes the placeholder that call
 * creates, then hands the source to PlaceBackup. Failures come back as system error codes, with
 * ERROR_WRITE_FAULT used whenever the code would be 0.
 */
#include "record/install_record.h"

namespace vt {

std::wstring MakeBackup(const wchar_t* source, bool copy, DWORD* error) noexcept {
    // Writes the error only when asked, never reports 0, and always yields the empty name that
    // callers read as failure.
    const auto failed = [error](DWORD code) {
        if (error != nullptr) {
            *error = code != 0 ? code : ERROR_WRITE_FAULT;
        }
        return std::wstring();
    };
    try {
        wchar_t folder[MAX_PATH] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH, folder);
        if (length == 0) {
            return failed(::GetLastError());
        }
        // GetTempFileNameW needs 14 characters of room after the folder, so a longer temporary
        // path is refused.
        if (length > MAX_PATH - 14) {
            return failed(ERROR_FILENAME_EXCED_RANGE);
        }
        wchar_t buffer[MAX_PATH] = {};
        // A unique number of 0 lets the system pick the name and create an empty file that
        // reserves it.
        if (::GetTempFileNameW(folder, L"vt", 0, buffer) == 0) {
            return failed(::GetLastError());
        }
        // The name is made before anything is moved: nothing can fail after that.
        std::wstring name = buffer;
        ::DeleteFileW(buffer);
        if (source != nullptr) {
            if (const DWORD placed = PlaceBackup(source, name, copy); placed != 0) {
                return failed(placed);
            }
        }
        return name;
    } catch (...) {
        return failed(ERROR_NOT_ENOUGH_MEMORY);
    }
}

DWORD PlaceBackup(const wchar_t* source, const std::wstring& name, bool copy) noexcept {
    // The attributes are saved before being cleared to normal for the copy or move, so they can be
    // put back afterwards.
    const DWORD attributes = ::GetFileAttributesW(source);
    ::SetFileAttributesW(source, FILE_ATTRIBUTE_NORMAL);
    const BOOL done = copy ? ::CopyFileW(source, name.c_str(), FALSE)
                           : ::MoveFileW(source, name.c_str());
    const DWORD error = done ? 0 : ::GetLastError();
    if (!done) {
        // A copy that ran out of room may leave part of itself behind.
        ::DeleteFileW(name.c_str());
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // After a copy the source is still there, and after a failure it never moved, so only then
        // does it get its attributes back. The backup gets them only when it exists.
        if (copy || !done) {
            ::SetFileAttributesW(source, attributes);
        }
        if (done) {
            ::SetFileAttributesW(name.c_str(), attributes);
        }
    }
    return done ? 0 : (error != 0 ? error : ERROR_WRITE_FAULT);
}

} // namespace vt
