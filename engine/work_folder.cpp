/*
 * Names the run's work folder, opens the payload spool inside it, and checks the free space beside
 * the spool. It also removes the run's temporary files at the end, and publishes the list of those
 * files through a file-level pointer. A TemporaryFilesPublication sets that pointer for its own
 * lifetime, so PublishedTemporaryFiles returns null outside it. OpenPayloadSpool adds the spool
 * file to the list, so RemoveAll deletes it along with the other files.
 */
#include "engine/work_folder.h"

#include "support/product_constants.h"

#include <windows.h>
#include <shlwapi.h>

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/entropy_error.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cwchar>
#include <iterator>
#include <new>

namespace vt {
namespace {

// A temporary path longer than this is refused before the folder name is appended.
constexpr DWORD longest_temporary_path = 246;
constexpr wchar_t spool_name[] = L"payload.spool";

TemporaryFileList* published = nullptr;

// "%08x (function)": how the run names a failure of its work folder.
std::wstring failure_text(unsigned code, const std::wstring& function) {
    wchar_t text[96] = {};
    // Example: code 5 and "GetTempPath" give "00000005 (GetTempPath)".
    std::swprintf(text, std::size(text), L"%08x (%ls)", code, function.c_str());
    return text;
}

boost::uuids::uuid random_id() {
    return boost::uuids::random_generator()();
}

} // namespace

namespace details {

bool ComputeWorkFolder(std::wstring& work_folder, std::wstring& error_text,
                       boost::uuids::uuid (*new_id)()) {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns 0 on failure, and the needed size when the buffer is too small; this
    // one test catches both cases.
    if (length == 0 || length > longest_temporary_path) {
        const DWORD error = ::GetLastError();
        error_text = failure_text(error, L"GetTempPath");
        return false;
    }
    boost::uuids::uuid id{};
    try {
        id = new_id();
    } catch (const boost::uuids::entropy_error& e) {
        // The exception text is widened byte by byte, which leaves an ASCII function name
        // unchanged.
        const std::string call = e.what();
        error_text = failure_text(static_cast<unsigned>(e.errcode()),
                                  std::wstring(call.begin(), call.end()));
        return false;
    }
    const std::wstring name = product::WorkFolderPrefix + boost::uuids::to_wstring(id) + L"}";
    // A name that does not fit the path's 260 characters is refused here, not
    // when the first file is placed in the folder.
    if (!::PathAppendW(folder, name.c_str())) {
        error_text = failure_text(ERROR_FILENAME_EXCED_RANGE, L"PathAppend");
        return false;
    }
    work_folder = folder;
    return true;
}

} // namespace details

bool ComputeWorkFolder(std::wstring& work_folder, std::wstring& error_text) {
    return details::ComputeWorkFolder(work_folder, error_text, &random_id);
}

std::wstring LongestWorkFolderFailureText() {
    return failure_text(0xc0000001, L"BCryptOpenAlgorithmProvider");
}

void TemporaryFileList::RemoveAll() noexcept {
    boost::system::error_code ignored;
    // The files are removed first, because a folder that still holds files cannot be removed.
    for (const std::wstring& file : files_) {
        boost::filesystem::remove(boost::filesystem::path(file), ignored);
    }
    files_.clear();
    if (!folder_.empty()) {
        boost::filesystem::remove(boost::filesystem::path(folder_), ignored);
    }
    folder_.clear();
}

PayloadSpool OpenPayloadSpool(TemporaryFileList& list) noexcept {
    wchar_t path[MAX_PATH] = {};
    const std::wstring& folder = list.Folder();
    if (folder.empty() || folder.size() >= MAX_PATH) {
        return {};
    }
    folder.copy(path, MAX_PATH - 1);
    // An existing folder is reused; any other failure to create it means there is no spool.
    if ((!::CreateDirectoryW(path, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) ||
        !::PathAppendW(path, spool_name)) {
        return {};
    }
    PayloadSpool spool = PayloadSpool::create(path);
    if (spool) {
        try {
            list.Add(path);
        } catch (const std::bad_alloc&) {
            return {}; // a spool that would not be removed is none
        }
    }
    return spool;
}

bool RoomBesideSpool(const std::wstring& folder, std::uint64_t size) noexcept {
    // 64 MiB is kept to spare: a 100 MiB spool needs at least 164 MiB free.
    constexpr std::uint64_t to_spare = std::uint64_t{64} << 20;
    ULARGE_INTEGER available{};
    // If the drive's free space cannot be read, the answer is no room.
    return ::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) &&
           available.QuadPart >= size + to_spare;
}

TemporaryFileList* PublishedTemporaryFiles() noexcept {
    return published;
}

// Only one list is published at a time: a second publication replaces the first, and whichever
// destructor runs clears the pointer.
TemporaryFilesPublication::TemporaryFilesPublication(TemporaryFileList& list) noexcept {
    published = &list;
}

TemporaryFilesPublication::~TemporaryFilesPublication() {
    published = nullptr;
}

} // namespace vt
