// The temporary work folder of one installation run and the temporary files the
// run places in it (the DirectX setup and its packages).
#pragma once

#include "payload/spool.h"

#include <boost/uuid/uuid.hpp>

#include <string>
#include <vector>

namespace vt {

// Computes the run's work folder: the system's temporary folder joined with
// "vantorel_{" + a new random UUID + "}". The folder is not created. False, with
// `error_text` in the form "%08x (function)", when
//   - the temporary folder is unavailable or longer than 246 characters:
//     the system's error code and "GetTempPath";
//   - the work folder would not fit a path of 259 characters (a temporary
//     folder of 213 characters or more): 000000ce, the system's "file name too
//     long", and "PathAppend";
//   - the system's random source fails: its status and the name of the call
//     that failed ("BCryptGenRandom").
bool ComputeWorkFolder(std::wstring& work_folder, std::wstring& error_text);

// The longest text that ComputeWorkFolder can give (the random source's longest
// function name), for the space that the status line keeps for it.
[[nodiscard]] std::wstring LongestWorkFolderFailureText();

namespace details {
// The same with the UUID taken from `new_id`, which may throw
// boost::uuids::entropy_error as the random generator does.
bool ComputeWorkFolder(std::wstring& work_folder, std::wstring& error_text,
                       boost::uuids::uuid (*new_id)());
} // namespace details

// The temporary files placed during a run, removed with their folder at its end.
class TemporaryFileList {
public:
    explicit TemporaryFileList(std::wstring folder) : folder_(std::move(folder)) {}

    void Add(const std::wstring& path) { files_.push_back(path); }
    [[nodiscard]] const std::vector<std::wstring>& Files() const noexcept { return files_; }
    [[nodiscard]] const std::wstring& Folder() const noexcept { return folder_; }

    // Removes every listed file, then the folder if it is empty; errors are
    // ignored (a file still in use stays, and its folder with it).
    void RemoveAll() noexcept;

private:
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

// The file in which the verification keeps the decoded payload for the
// extraction: "payload.spool" in the list's work folder, which is made for it when
// need be, listed with the run's temporary files. None when it cannot be made;
// the extraction then decodes the payload again.
[[nodiscard]] PayloadSpool OpenPayloadSpool(TemporaryFileList& list) noexcept;

// Whether a spool of `size` bytes in `folder` leaves room beside it for the files
// themselves, which may go to the same drive, and for the run's temporary files:
// as much free space again as the spool holds, and some to spare. When it does
// not, the spool goes before any file is placed, and the extraction decodes again.
[[nodiscard]] bool RoomBesideSpool(const std::wstring& folder, std::uint64_t size) noexcept;

// The list of the run in progress, or null between runs.
[[nodiscard]] TemporaryFileList* PublishedTemporaryFiles() noexcept;

// Publishes a list for the lifetime of this object.
class TemporaryFilesPublication {
public:
    explicit TemporaryFilesPublication(TemporaryFileList& list) noexcept;
    ~TemporaryFilesPublication();
    TemporaryFilesPublication(const TemporaryFilesPublication&) = delete;
    TemporaryFilesPublication& operator=(const TemporaryFilesPublication&) = delete;
};

} // namespace vt
