// Writing the run's journal: each line goes to the system before the change it
// names is made. Lines that guard a user's file or key are also flushed to the
// disk; the others reach it with the system's cache (see the README's "Faults").
#include "record/run_journal.h"

#include "record/journal_lines.h"
#include "support/product_constants.h"
#include "support/test_point.h"

#include <shlobj.h>

namespace vt {

namespace {

std::wstring folder_of(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

} // namespace

std::wstring RunJournal::DefaultPath() noexcept {
    // Where no one but an administrator can put a journal for the installer to
    // carry out.
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT,
                                  folder))) {
        return {};
    }
    try {
        return std::wstring(folder) + L"\\" + product::MakerFolder + L"\\" +
               product::RunJournalFileName;
    } catch (...) {
        return {};
    }
}

void RunJournal::Remove(const std::wstring& path) noexcept {
    ::DeleteFileW(path.c_str());
    try {
        ::RemoveDirectoryW(folder_of(path).c_str()); // when nothing else is in it
    } catch (...) {
    }
}

RunJournal::~RunJournal() = default;

DWORD RunJournal::Begin(const std::wstring& path, const std::wstring& workFolder) noexcept {
    try {
        if (path.empty()) {
            return ERROR_PATH_NOT_FOUND;
        }
        // An earlier journal is never written over: its run is undone first. No one
        // else opens the journal while the run lasts.
        ::CreateDirectoryW(folder_of(path).c_str(), nullptr);
        file_.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file_) {
            return ::GetLastError();
        }
        path_ = path;
        if (const DWORD error = Append(journal::Heading(), false); error != 0) {
            End({});
            return error;
        }
        if (const DWORD error = Append(journal::WorkFolderLine(workFolder), true); error != 0) {
            End({});
            return error;
        }
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD RunJournal::Entry(const RecordEntry& entry, const std::wstring& backup) noexcept {
    try {
        // A user's file about to leave its place: its line is on the disk first.
        return Append(journal::EntryLine(entry, backup), entry.existedBefore);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD RunJournal::Key(HKEY root, const std::wstring& subkey) noexcept {
    try {
        const auto saved = SaveKey(root, subkey);
        return saved ? Append(journal::KeyLines(*saved), true) : ERROR_CANTREAD;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD RunJournal::Value(HKEY root, const std::wstring& subkey, const std::wstring& name) noexcept {
    try {
        const auto saved = SaveKeyValue(root, subkey, name);
        return saved ? Append(journal::ValueLine(*saved), true) : ERROR_CANTREAD;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD RunJournal::Commit() noexcept {
    try {
        return Append(journal::CommitLine(), true);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

void RunJournal::End(const std::vector<RecordEntry>& notUndone) noexcept {
    if (path_.empty()) {
        return;
    }
    file_.reset();
    if (notUndone.empty()) {
        Remove(path_);
    } else {
        journal::WriteKept(path_, notUndone);
    }
    path_.clear();
}

DWORD RunJournal::Append(const std::wstring& line, bool flush) noexcept {
    if (!file_) {
        return ERROR_INVALID_HANDLE;
    }
    const auto size = static_cast<DWORD>(line.size() * sizeof(wchar_t));
    DWORD written = 0;
    if (!::WriteFile(file_.get(), line.data(), size, &written, nullptr) || written != size) {
        const DWORD error = ::GetLastError();
        return error != 0 ? error : ERROR_WRITE_FAULT;
    }
    if (flush && !::FlushFileBuffers(file_.get())) {
        return ::GetLastError();
    }
    TestPoint("journal line");
    return 0;
}

} // namespace vt
