// Undoing a run that never reached its end, from its journal, at the next start.
#include "record/recovery.h"

#include "record/journal_lines.h"
#include "record/run_journal.h"
#include "support/product_constants.h"

#include <shlwapi.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>

namespace vt {
namespace {

// The text after the last backslash or slash; with neither, npos + 1 wraps to 0 and the whole path
// is kept, e.g. "C:\w\vt1A.tmp" gives "vt1A.tmp" and "vt1A.tmp" stays as it is.
std::wstring file_name(const std::wstring& path) {
    return path.substr(path.find_last_of(L"\\/") + 1);
}

// A journal names only what a run makes: its work folder, backups made as
// "vtXXXX.tmp" temporary files, shortcuts as shortcut files. Anything else that a
// damaged journal names is left alone.
bool is_work_folder(const std::wstring& folder) {
    // Only the last component is matched against the prefix, so a parent folder with the prefix
    // does not qualify a folder inside it.
    const std::wstring name = file_name(folder);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    // A folder that is a reparse point is refused, so remove_all never starts at a link; a folder
    // already gone still passes.
    return name.rfind(product::WorkFolderPrefix, 0) == 0 && name.back() == L'}' &&
           (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);
}

bool is_backup_name(const std::wstring& path) {
    // Needs more than six characters, a case-insensitive "vt" start and a ".tmp" extension:
    // "vt1A.tmp" (8) passes, "vt.tmp" (6) does not.
    const std::wstring name = file_name(path);
    return name.size() > 6 && ::StrCmpNIW(name.c_str(), L"vt", 2) == 0 &&
           ::lstrcmpiW(::PathFindExtensionW(name.c_str()), L".tmp") == 0;
}

bool is_shortcut_kind(RecordEntryKind kind) {
    return kind == RecordEntryKind::MenuShortcut || kind == RecordEntryKind::UninstallShortcut ||
           kind == RecordEntryKind::DesktopShortcut;
}

// The entry as far as a journal may ask for it.
RecordEntry bounded(RecordEntry entry) {
    // A backup not named like one is dropped, so undo_file neither moves nor deletes it.
    if (!entry.backupPath.empty() && !is_backup_name(entry.backupPath)) {
        entry.backupPath.clear();
    }
    if (is_shortcut_kind(entry.kind)) {
        const auto not_a_shortcut = [](const std::wstring& path) {
            return !path.empty() && ::lstrcmpiW(::PathFindExtensionW(path.c_str()), L".lnk") != 0;
        };
        // Only a ".lnk" path may be removed for a shortcut entry; an empty path is left as it is.
        if (not_a_shortcut(entry.path)) {
            entry.path.clear();
        }
        // The backup goes with a foreign origin, since put_back would otherwise place it there.
        if (not_a_shortcut(entry.backupOrigin)) {
            entry.backupOrigin.clear();
            entry.backupPath.clear();
        }
    }
    return entry;
}

void discard(const std::wstring& backup) {
    if (!backup.empty() && is_backup_name(backup)) {
        ::SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(backup.c_str());
    }
}

void undo(const journal::Change& change, bool committed, std::vector<RecordEntry>& kept) {
    switch (change.kind) {
    case journal::Change::Kind::WorkFolder:
        if (is_work_folder(change.folder)) {
            boost::system::error_code ignored;
            boost::filesystem::remove_all(boost::filesystem::path(change.folder), ignored);
        }
        break;
    case journal::Change::Kind::Entry:
        // A committed run finished its work: only its backups are deleted, and saved keys and
        // values are not put back.
        if (committed) {
            discard(change.entry.backupPath);
        } else if (const RecordEntry entry = bounded(change.entry); !UndoChange(entry)) {
            kept.push_back(entry);
        }
        break;
    case journal::Change::Kind::Key:
        // Only keys and values that IsRunKey or IsRunValue accept are restored.
        if (!committed && IsRunKey(change.key.root, change.key.key)) {
            Restore(change.key);
        }
        break;
    case journal::Change::Kind::Value:
        if (!committed &&
            IsRunValue(change.value.root, change.value.key, change.value.value.name)) {
            Restore(change.value);
        }
        break;
    }
}

} // namespace

Recovery RecoverInterruptedRun(const std::wstring& path) noexcept {
    Recovery recovery;
    try {
        // No journal: found stays false and nothing is undone.
        if (path.empty() || ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return recovery;
        }
        recovery.found = true;
        const journal::Contents contents = journal::Read(path);
        if (contents.error != 0) {
            // Perhaps a run going on, perhaps a passing fault: the journal stays.
            recovery.unreadable = contents.error;
            return recovery;
        }
        if (!contents.valid) {
            // The file is removed and reported as not found.
            recovery.found = false;
            RunJournal::Remove(path); // not a journal of this installer
            return recovery;
        }
        recovery.completed = contents.committed;
        std::vector<RecordEntry> kept;
        // Last change first, the reverse of the order the run made them.
        for (auto change = contents.changes.rbegin(); change != contents.changes.rend(); ++change) {
            undo(*change, contents.committed, kept);
        }
        if (kept.empty()) {
            RunJournal::Remove(path);
            return recovery;
        }
        // kept was filled last first; reversing it restores the journal's order for WriteKept and
        // the caller.
        std::reverse(kept.begin(), kept.end());
        for (const RecordEntry& entry : kept) {
            recovery.kept.push_back(Unrestored(entry));
        }
        // The next start tries again with just these entries.
        journal::WriteKept(path, kept);
    } catch (...) {
        // Any exception is reported as lack of memory, with nothing more undone.
        recovery.unreadable = ERROR_NOT_ENOUGH_MEMORY;
    }
    return recovery;
}

} // namespace vt
