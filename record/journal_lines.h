// The lines of the run's journal (see run_journal.h): made from the changes of a
// run, and read back into the changes to undo.
#pragma once

#include "record/install_record.h"

#include <windows.h>

#include <string>
#include <vector>

namespace vt::journal {

[[nodiscard]] std::wstring Heading();
[[nodiscard]] std::wstring WorkFolderLine(const std::wstring& folder);
[[nodiscard]] std::wstring EntryLine(const RecordEntry& entry, const std::wstring& backup);
// The key as it is now, with its subkeys and values (or that it is absent).
[[nodiscard]] std::wstring KeyLines(HKEY root, const std::wstring& subkey);
// One value as it is now (or that it, or its key, is absent).
[[nodiscard]] std::wstring ValueLine(HKEY root, const std::wstring& subkey,
                                     const std::wstring& name);
[[nodiscard]] std::wstring CommitLine();

// A registry value as the journal keeps it.
struct SavedValue {
    std::wstring subkey; // below the saved key; empty for the key itself
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// One change read back from a journal.
struct Change {
    enum class Kind { WorkFolder, Entry, Key, Value } kind = Kind::Entry;
    RecordEntry entry;      // Entry: with its backup in backupPath
    std::wstring text;      // WorkFolder: the folder
    HKEY root = nullptr;    // Key, Value
    std::wstring key;       // Key, Value: the key's name below root
    bool existed = false;   // Key: the key; Value: the value
    bool keyExisted = false; // Value: its key
    std::vector<std::wstring> subkeys; // Key: every subkey, parents first
    std::vector<SavedValue> values;    // Key: every value; Value: the one value
};

struct Contents {
    bool valid = false;     // the first line is a journal's
    bool committed = false; // the run reached its end
    std::vector<Change> changes;
};

// Reads the journal's complete lines; a saved key whose lines were cut off is
// left out (the key was not changed yet).
[[nodiscard]] Contents Read(const std::wstring& path);

// Puts a key or a value back as the journal saved it.
void Restore(const Change& change);

// Writes a journal that holds just these entries, in their order, in place of
// the one at `path` (in one step).
void WriteKept(const std::wstring& path, const std::vector<RecordEntry>& entries) noexcept;

} // namespace vt::journal
