// Undoing a run that never reached its end, from its journal, at the next start.
#include "record/journal_lines.h"
#include "record/run_journal.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

namespace vt {
namespace {

// Only a work folder of this installer is removed with what it holds: the journal
// names it, and its name is the one a run gives it.
void remove_work_folder(const std::wstring& folder) {
    const std::wstring name = folder.substr(folder.find_last_of(L"\\/") + 1);
    if (name.rfind(L"vantorel_{", 0) != 0 || name.back() != L'}') {
        return;
    }
    boost::system::error_code ignored;
    boost::filesystem::remove_all(boost::filesystem::path(folder), ignored);
}

void discard(const std::wstring& backup) {
    if (!backup.empty()) {
        ::SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(backup.c_str());
    }
}

} // namespace

Recovery RecoverInterruptedRun(const std::wstring& path) noexcept {
    Recovery recovery;
    try {
        if (path.empty() || ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return recovery;
        }
        const journal::Contents contents = journal::Read(path);
        if (!contents.valid) {
            ::DeleteFileW(path.c_str()); // not a journal of this installer
            return recovery;
        }
        recovery.found = true;
        recovery.completed = contents.committed;
        std::vector<RecordEntry> kept;
        for (auto change = contents.changes.rbegin(); change != contents.changes.rend(); ++change) {
            switch (change->kind) {
            case journal::Change::Kind::WorkFolder:
                remove_work_folder(change->text);
                break;
            case journal::Change::Kind::Entry:
                if (contents.committed) {
                    discard(change->entry.backupPath);
                } else if (!UndoChange(change->entry)) {
                    kept.push_back(change->entry);
                    recovery.kept.push_back(Unrestored(change->entry));
                }
                break;
            case journal::Change::Kind::Key:
            case journal::Change::Kind::Value:
                if (!contents.committed) {
                    journal::Restore(*change);
                }
                break;
            }
        }
        if (kept.empty()) {
            ::DeleteFileW(path.c_str());
        } else {
            std::reverse(kept.begin(), kept.end());
            journal::WriteKept(path, kept);
        }
    } catch (...) {
    }
    return recovery;
}

} // namespace vt
