// The run's journal on disk: every change of an installation run is written here
// before it is made, so that a run that never reached its end (the process
// killed, a crash, a power loss) can be undone by the next installer. The file
// lives in one fixed place and exists only while a run lasts, or while a change
// of an interrupted run could not be undone yet.
//
// The file is UTF-16 text, one line per change, fields separated by tabs:
//   Vantorel installation journal 1      the first line
//   W  folder                            the run's temporary work folder
//   E  kind tag existed copy path backup origin size time attributes
//                                        a record entry about to be made: a folder
//                                        created, a file written (its earlier file
//                                        moved or copied to `backup`), a shortcut
//                                        made (an earlier one moved from `origin`),
//                                        the record file written; the earlier
//                                        file's size, write time and attributes
//   K  root key existed                  a registry key about to be changed, with
//   k  subkey                            its subkeys and values, up to the line
//   v  subkey name type data             ".": a key saved partly was never changed
//   .
//   V  root key name keyexisted existed type data
//                                        one registry value about to be set
//   C                                    the run is complete: what is left are
//                                        the backups and temporary files to discard
// A line is complete only with its line end; a line cut off is not read.
#pragma once

#include "record/install_record.h"

#include "support/unique_handle.h"

#include <windows.h>

#include <string>
#include <vector>

namespace vt {

class RunJournal {
public:
    // The journal's place: in the maker's folder of the common program files;
    // empty when the system does not tell.
    [[nodiscard]] static std::wstring DefaultPath() noexcept;
    // Removes a journal, and its folder when nothing else is in it.
    static void Remove(const std::wstring& path) noexcept;

    RunJournal() = default;
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;
    ~RunJournal();

    // Creates the journal for a run with its work folder; fails (the system's
    // error) when a journal is there already or cannot be written.
    DWORD Begin(const std::wstring& path, const std::wstring& workFolder) noexcept;
    [[nodiscard]] bool Active() const noexcept { return static_cast<bool>(file_); }

    // Write-ahead lines; each returns the system's error when the line could not
    // be written, and the change must then not be made.
    DWORD Entry(const RecordEntry& entry, const std::wstring& backup) noexcept;
    DWORD Key(HKEY root, const std::wstring& subkey) noexcept;
    DWORD Value(HKEY root, const std::wstring& subkey, const std::wstring& name) noexcept;
    // The run reached its end: nothing is undone any more.
    DWORD Commit() noexcept;

    // The run is over. Without changes left to undo the journal goes; otherwise it
    // is written anew with just those, for the next start to try again.
    void End(const std::vector<RecordEntry>& notUndone) noexcept;

private:
    DWORD Append(const std::wstring& line, bool flush) noexcept;

    std::wstring path_;
    unique_file file_;
};

} // namespace vt
