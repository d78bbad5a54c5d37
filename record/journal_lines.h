// The lines of the run's journal (see run_journal.h): made from the changes of a
// run, and read back into the changes to undo.
#pragma once

#include "record/install_record.h"
#include "record/saved_registry.h"

#include <windows.h>

#include <string>
#include <vector>

namespace vt::journal {

[[nodiscard]] std::wstring Heading();
[[nodiscard]] std::wstring WorkFolderLine(const std::wstring& folder);
[[nodiscard]] std::wstring EntryLine(const RecordEntry& entry, const std::wstring& backup);
[[nodiscard]] std::wstring KeyLines(const SavedKey& key);
[[nodiscard]] std::wstring ValueLine(const SavedKeyValue& value);
[[nodiscard]] std::wstring CommitLine();

// One change read back from a journal.
struct Change {
    enum class Kind { WorkFolder, Entry, Key, Value } kind = Kind::Entry;
    RecordEntry entry;   // Entry: with its backup in backupPath
    std::wstring folder; // WorkFolder
    SavedKey key;
    SavedKeyValue value;
};

struct Contents {
    DWORD error = 0;        // the file could not be read
    bool valid = false;     // the first line is a journal's
    bool committed = false; // the run reached its end
    std::vector<Change> changes;
};

// Reads the journal's complete lines; a saved key whose lines were cut off is
// left out (the key was not changed yet), and so is a line that does not parse.
[[nodiscard]] Contents Read(const std::wstring& path);

// Writes a journal that holds just these entries, in their order, in place of
// the one at `path` (in one step).
void WriteKept(const std::wstring& path, const std::vector<RecordEntry>& entries) noexcept;

} // namespace vt::journal
