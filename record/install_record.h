// The installation record: every change of a run, journaled with a backup of
// what it replaced, so that a failed run can be undone; written at the end as
// the record file that the uninstaller and the next installer read. Record
// operations never throw and never show anything.
#pragma once

#include "record/file_identity.h"

#include <windows.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace vt {

enum class RecordEntryKind : std::int32_t {
    Folder = 0,
    File = 1,
    MenuShortcut = 2,
    UninstallShortcut = 3,
    DesktopShortcut = 4,
    UninstallKey = 5,
    RegistrationRun = 6,
    RuntimeUpdate = 7,
};

struct RecordEntry {
    RecordEntryKind kind = RecordEntryKind::File;
    std::wstring path;       // the file, folder or shortcut, or the kind's text
    std::wstring backupPath; // what the change replaced; empty when nothing
    bool succeeded = false;
    std::int32_t tag = -1; // the payload FileKind of a File entry, else -1
    // Where the backup came from when that is not `path`: an earlier
    // installation's shortcut goes back to its own place, whatever the new one is
    // called. Kept in memory only.
    std::wstring backupOrigin;
    // The file was there before the run (memory only): undoing the entry never
    // deletes it unless its backup can take its place.
    bool existedBefore = false;
    // The backup is a copy of a file that the run leaves in place (memory only):
    // undoing the entry discards the copy.
    bool backupIsCopy = false;
    // The file that was there before, as it was (memory only): while it is still
    // in its place, a backup is only a copy that may not be whole.
    std::optional<FileIdentity> original{};
};

class RunJournal;

// A file whose original could not be put back: where it belongs, and where its
// copy is kept.
struct UnrestoredFile {
    std::wstring original;
    std::wstring copy;
};

// Undoes one change: a created folder removed when empty, a new file deleted, a
// replaced file's original put back in one step (it replaces the new file, which
// is never deleted first), a saved key restored. False when an original could
// not be put back: its copy then stays where it is.
[[nodiscard]] bool UndoChange(const RecordEntry& entry) noexcept;
// The original's place and its copy, for an entry that UndoChange could not undo.
[[nodiscard]] UnrestoredFile Unrestored(const RecordEntry& entry);

class InstallRecord {
public:
    // Journal.
    void AddFolderChain(const std::wstring& folder) noexcept;
    // Journals a file about to be written. A file already there is backed up
    // first (copied, or moved out of the way); when that fails, the result is
    // the system's error and the file must not be written: the entry stays
    // without a backup, and Rollback leaves the file as it found it. 0 otherwise.
    DWORD AddFile(const std::wstring& path, std::int32_t tag, bool copyBackup) noexcept;
    // `planned` is the shortcut's path when the caller knows it before making it:
    // the journal names it, so that an interrupted run removes it.
    // False when the journal could not name the shortcut: it must not be made.
    bool AddShortcut(int slot, const std::wstring& folder,
                     const std::wstring& planned = {}) noexcept;
    void AddUninstallKey(HKEY existingKey) noexcept;
    void AddRegistrationRun() noexcept;
    void AddRuntimeUpdate() noexcept;
    void CommitLast(bool succeeded, const wchar_t* path = nullptr) noexcept;

    // Undoes and frees every current entry, last first. The result holds the
    // entries whose original could not be put back (their copies are kept).
    std::vector<RecordEntry> Rollback() noexcept;

    [[nodiscard]] bool WasInstalledBefore(const std::wstring& path) const noexcept;
    [[nodiscard]] const std::list<RecordEntry>& EarlierEntries() const noexcept {
        return earlierEntries;
    }

    // Merges the earlier entries, writes the record file, marks it read-only and
    // discards every backup (DiscardBackups). True when the file was created and
    // every write went through.
    bool Write(const std::wstring& recordFile, const std::wstring& installFolder,
               const std::wstring& shortcutFolder) noexcept;

    // The run is complete: the journal says so, then every backup goes.
    void DiscardBackups() noexcept;

    // Reads an earlier record file (or nothing, with a null path). Returns 0, or
    // the system's error when the file could not be opened or a read failed; what
    // was read before a failed read is kept. A line that does not fit the format
    // only ends the reading.
    DWORD Load(const wchar_t* recordFile) noexcept;

    std::wstring previousInstallFolder;
    std::wstring previousShortcutFolder;
    std::list<RecordEntry> earlierEntries; // read from the earlier record, in file order
    std::list<RecordEntry> currentEntries; // added by this run, in order
    bool entryOpen = false;
    std::wstring previousLabel; // such as "Plankwise 6.05"
    // The run's journal on disk, when the run keeps one: every change is written
    // there before it is made.
    RunJournal* journal = nullptr;

private:
    RecordEntry& Open(RecordEntryKind kind, std::wstring path, std::int32_t tag);
};

// A fresh "vt" temporary name; with a source, the source copied or moved there
// (attributes kept). Empty on failure.
// On failure the result is empty and `error` (when given) the system's error.
[[nodiscard]] std::wstring MakeBackup(const wchar_t* source, bool copy,
                                      DWORD* error = nullptr) noexcept;
// The second half of MakeBackup: the source copied or moved to a name made
// before. 0, or the system's error (nothing is then left at `name`).
DWORD PlaceBackup(const wchar_t* source, const std::wstring& name, bool copy) noexcept;

// Restores a key saved with RegSaveKeyW into the named subkey of `parent`.
void RestoreSavedKey(HKEY parent, const wchar_t* name, const std::wstring& file);

// The path equality of the merge, by two keys: two paths name the same file when
// their absolute normalised paths are equal ignoring case, or when they name the
// same existing file. The keys: the absolute normalised path in lower case, and
// the identity of an existing file (empty when there is no such file).
[[nodiscard]] std::wstring NameKey(const std::wstring& path) noexcept;
[[nodiscard]] std::wstring FileKey(const std::wstring& path) noexcept;

} // namespace vt
