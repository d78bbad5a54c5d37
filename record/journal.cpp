// Journaling the changes of a run.
#include "record/install_record.h"

#include "record/run_journal.h"
#include "support/security.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>

namespace vt {

void InstallRecord::AddFolderChain(const std::wstring& folder) noexcept {
    // A path that does not fit the shell's buffers is not cut: nothing is created,
    // and the placement that follows fails on its own.
    if (folder.empty() || folder.size() >= MAX_PATH) {
        return;
    }
    // Most files go into a folder that exists by then: one look instead of one
    // per component.
    if (::PathIsDirectoryW(folder.c_str())) {
        return;
    }
    wchar_t buffer[MAX_PATH] = {};
    wcscpy(buffer, folder.c_str());
    const wchar_t* component = ::PathFindNextComponentW(buffer);
    while (component != nullptr && *component != L'\0') {
        const wchar_t* next = ::PathFindNextComponentW(component);
        std::size_t end = next != nullptr ? static_cast<std::size_t>(next - buffer) : folder.size();
        if (end > 0 && end <= folder.size() &&
            (buffer[end - 1] == L'\\' || buffer[end - 1] == L'/')) {
            --end;
        }
        buffer[end] = L'\0';
        if (!::PathIsDirectoryW(buffer)) {
            // A folder that the journal does not name is not created.
            if (journal != nullptr &&
                journal->Entry({RecordEntryKind::Folder, buffer, {}, true, -1, {}}, {}) != 0) {
                return;
            }
            if (!::CreateDirectoryW(buffer, nullptr)) {
                return;
            }
            ::SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW, buffer, nullptr);
            currentEntries.push_back({RecordEntryKind::Folder, buffer, {}, true, -1, {}});
        }
        wcscpy(buffer, folder.c_str());
        component = next;
    }
}

RecordEntry& InstallRecord::Open(RecordEntryKind kind, std::wstring path, std::int32_t tag) {
    currentEntries.push_back({kind, std::move(path), {}, false, tag, {}});
    entryOpen = true;
    return currentEntries.back();
}

namespace {

// Only a shortcut file may be moved out of the way for the new shortcut: a record
// that names anything else (damaged or edited by hand) moves nothing.
bool is_shortcut_file(const std::wstring& path) {
    return IsFile(path) && ::lstrcmpiW(::PathFindExtensionW(path.c_str()), L".lnk") == 0;
}

} // namespace

DWORD InstallRecord::AddFile(const std::wstring& path, std::int32_t tag, bool copyBackup) noexcept {
    try {
        const auto cut = path.find_last_of(L"\\/");
        if (cut != std::wstring::npos) {
            AddFolderChain(path.substr(0, cut));
        }
        RecordEntry& entry = Open(RecordEntryKind::File, path, tag);
        // One look at the target (each costs a scan of its folder under Wine when
        // the file is new).
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A folder where the file should go is never moved away: writing the
            // file fails on its own, and the folder stays where it is.
            entry.existedBefore = true;
            return 0;
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return journal != nullptr ? journal->Entry(entry, {}) : 0;
        }
        // The backup's name, then the journal line that names it, then the move:
        // whatever ends the run, the next start finds the original.
        entry.existedBefore = true;
        entry.backupIsCopy = copyBackup;
        entry.original = IdentityOf(path);
        DWORD error = 0;
        std::wstring backup = MakeBackup(nullptr, false, &error);
        if (backup.empty()) {
            return error;
        }
        if (journal != nullptr) {
            if (const DWORD journaled = journal->Entry(entry, backup); journaled != 0) {
                return journaled;
            }
        }
        if (const DWORD placed = PlaceBackup(path.c_str(), backup, copyBackup); placed != 0) {
            return placed;
        }
        entry.backupPath = std::move(backup);
        return 0;
    } catch (...) {
        // Out of memory: the change cannot be journaled, so it must not be made.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool InstallRecord::AddShortcut(int slot, const std::wstring& folder,
                                const std::wstring& planned) noexcept {
    try {
        AddFolderChain(folder);
        const RecordEntryKind kind = slot == 0   ? RecordEntryKind::MenuShortcut
                                     : slot == 1 ? RecordEntryKind::UninstallShortcut
                                                 : RecordEntryKind::DesktopShortcut;
        RecordEntry& entry = Open(kind, {}, -1);
        // The earlier installation's shortcut of this kind leaves its place; without
        // one, a shortcut file already where the new one goes is kept the same way.
        for (const RecordEntry& earlier : earlierEntries) {
            if (earlier.kind == kind) {
                if (is_shortcut_file(earlier.path)) {
                    entry.backupOrigin = earlier.path;
                }
                break;
            }
        }
        if (entry.backupOrigin.empty() && !planned.empty() && is_shortcut_file(planned)) {
            entry.backupOrigin = planned;
        }
        std::wstring backup;
        if (!entry.backupOrigin.empty()) {
            entry.existedBefore = true;
            entry.original = IdentityOf(entry.backupOrigin);
            backup = MakeBackup(nullptr, false);
        }
        if (journal != nullptr) {
            RecordEntry journaled = entry;
            journaled.path = planned;
            if (journal->Entry(journaled, backup) != 0) {
                return false; // nothing is moved or made that the journal does not name
            }
        }
        if (!backup.empty() && PlaceBackup(entry.backupOrigin.c_str(), backup, false) == 0) {
            entry.backupPath = std::move(backup);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void InstallRecord::AddUninstallKey(HKEY existingKey) noexcept {
    try {
        RecordEntry& entry = Open(RecordEntryKind::UninstallKey, {}, -1);
        // The saved key is a temporary file too: the journal names it first.
        std::wstring backup = existingKey != nullptr ? MakeBackup(nullptr, false) : std::wstring();
        if ((journal != nullptr && journal->Entry(entry, backup) != 0) || backup.empty()) {
            return;
        }
        SetPrivilege(L"SeBackupPrivilege", true);
        if (::RegSaveKeyW(existingKey, backup.c_str(), nullptr) == ERROR_SUCCESS) {
            entry.backupPath = std::move(backup);
        } else {
            ::SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(backup.c_str());
        }
        SetPrivilege(L"SeBackupPrivilege", false);
    } catch (...) {
    }
}

void InstallRecord::AddRegistrationRun() noexcept {
    try {
        Open(RecordEntryKind::RegistrationRun, {}, -1);
    } catch (...) {
    }
}

void InstallRecord::AddRuntimeUpdate() noexcept {
    try {
        Open(RecordEntryKind::RuntimeUpdate, {}, -1);
    } catch (...) {
    }
}

void InstallRecord::CommitLast(bool succeeded, const wchar_t* path) noexcept {
    if (!entryOpen || currentEntries.empty()) {
        return;
    }
    entryOpen = false;
    RecordEntry& last = currentEntries.back();
    last.succeeded = succeeded;
    if (path != nullptr) {
        try {
            last.path = path;
        } catch (...) {
        }
    }
}

bool InstallRecord::WasInstalledBefore(const std::wstring& path) const noexcept {
    for (const RecordEntry& entry : earlierEntries) {
        if (entry.kind == RecordEntryKind::File && entry.succeeded && entry.path == path) {
            return true;
        }
    }
    return false;
}

} // namespace vt
