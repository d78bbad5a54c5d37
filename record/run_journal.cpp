// Writing the run's journal: each line goes to the system before the change it
// names is made. Lines that guard a user's file or key are also flushed to the
// disk; the others reach it with the system's cache (see the README's "Faults").
#include "record/run_journal.h"

#include "record/journal_lines.h"
#include "support/product_constants.h"
#include "support/test_point.h"

#include <shlobj.h>

namespace vt {

std::wstring RunJournal::DefaultPath() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                  folder))) {
        return {};
    }
    return std::wstring(folder) + L"\\" + product::RunJournalFileName;
}

RunJournal::~RunJournal() = default;

DWORD RunJournal::Begin(const std::wstring& path, const std::wstring& workFolder) noexcept {
    try {
        if (path.empty()) {
            return ERROR_PATH_NOT_FOUND;
        }
        // An earlier journal is never written over: its run is undone first.
        file_.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
        return Append(journal::KeyLines(root, subkey), true);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD RunJournal::Value(HKEY root, const std::wstring& subkey, const std::wstring& name) noexcept {
    try {
        return Append(journal::ValueLine(root, subkey, name), true);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD RunJournal::RecordFile(const std::wstring& path, bool existed,
                             const std::wstring& backup) noexcept {
    RecordEntry entry;
    entry.kind = RecordEntryKind::File;
    try {
        entry.path = path;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    entry.existedBefore = existed;
    return Entry(entry, backup);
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
        ::DeleteFileW(path_.c_str());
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
