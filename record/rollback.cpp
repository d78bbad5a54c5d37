// Undoing a failed run, last change first.
#include "record/install_record.h"
#include "record/key_restorer.h"

#include "support/product_constants.h"
#include "support/security.h"
#include "support/unique_handle.h"

#include <shlwapi.h>

#include <algorithm>

namespace vt {
namespace {

// Puts the saved key back, or removes a key that the run created.
void undo_uninstall_key(const RecordEntry& entry) {
    SetPrivilege(L"SeRestorePrivilege", true);
    unique_hkey root;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, product::UninstallParentKey, 0, KEY_ALL_ACCESS,
                        root.put()) == ERROR_SUCCESS) {
        if (!entry.backupPath.empty()) {
            RestoreSavedKey(root.get(), product::UninstallKeyName, entry.backupPath);
            ::SetFileAttributesW(entry.backupPath.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(entry.backupPath.c_str());
        } else {
            ::SHDeleteKeyW(root.get(), product::UninstallKeyName);
        }
    }
    SetPrivilege(L"SeRestorePrivilege", false);
}

void remove_file(const std::wstring& path) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
}

// The original takes its place again in one step, replacing whatever the run put
// there: the place is never empty, and when the step fails the copy stays.
bool put_back(const std::wstring& backup, const std::wstring& home) {
    const DWORD attributes = ::GetFileAttributesW(backup.c_str());
    ::SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The run's file may be read-only (the programs are made so).
    const DWORD replaced = ::GetFileAttributesW(home.c_str());
    if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(home.c_str(), replaced & ~FILE_ATTRIBUTE_READONLY);
    }
    // From the temporary folder's drive to another one it is copied, and the copy
    // goes only once the original is back whole.
    if (::MoveFileExW(backup.c_str(), home.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            ::SetFileAttributesW(home.c_str(), attributes);
        }
        return true;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(backup.c_str(), attributes);
    }
    if (replaced != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(home.c_str(), replaced);
    }
    return false;
}

// The original's attributes, where it is known to be in its place.
void keep_attributes(const RecordEntry& entry, const std::wstring& home) {
    if (entry.original && entry.original->attributes != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(home.c_str(), entry.original->attributes);
    }
}

bool undo_file(const RecordEntry& entry) {
    const std::wstring& home = entry.backupOrigin.empty() ? entry.path : entry.backupOrigin;
    const bool has_backup = !entry.backupPath.empty() && IsFile(entry.backupPath);
    // The original never left its place (a copy was made, or the move was cut off
    // while it copied to another drive): the backup is discarded.
    const auto now = IdentityOf(home);
    const bool original_in_place = entry.original && now && now->SameFile(*entry.original);
    if (entry.backupIsCopy || original_in_place) {
        if (has_backup) {
            remove_file(entry.backupPath);
        }
        if (original_in_place) {
            keep_attributes(entry, home);
        }
        return true;
    }
    // A new shortcut under another name than the earlier one it replaced.
    if (!entry.backupOrigin.empty() && !entry.path.empty() &&
        ::lstrcmpiW(entry.path.c_str(), entry.backupOrigin.c_str()) != 0) {
        remove_file(entry.path);
    }
    if (has_backup) {
        if (!put_back(entry.backupPath, home)) {
            return false;
        }
        keep_attributes(entry, home);
        return true;
    }
    // A file that was there before and has no copy is the only one there is.
    if (!entry.existedBefore && !entry.path.empty()) {
        remove_file(entry.path);
    }
    return true;
}

} // namespace

namespace details {
namespace {
// RegRestoreKeyW of the subkey; tests replace it, as Wine does not restore.
void real_restore(HKEY subkey, const std::wstring& file) {
    ::RegRestoreKeyW(subkey, file.c_str(), 0);
}
key_restorer current_restorer = &real_restore;
} // namespace
key_restorer SetKeyRestorer(key_restorer restorer) noexcept {
    const key_restorer previous = current_restorer;
    current_restorer = restorer != nullptr ? restorer : &real_restore;
    return previous;
}
} // namespace details

void RestoreSavedKey(HKEY parent, const wchar_t* name, const std::wstring& file) {
    unique_hkey subkey;
    if (::RegOpenKeyExW(parent, name, 0, KEY_ALL_ACCESS, subkey.put()) == ERROR_SUCCESS) {
        details::current_restorer(subkey.get(), file);
    }
}

bool UndoChange(const RecordEntry& entry) noexcept {
    try {
        switch (entry.kind) {
        case RecordEntryKind::Folder:
            ::RemoveDirectoryW(entry.path.c_str());
            return true;
        case RecordEntryKind::UninstallKey:
            undo_uninstall_key(entry);
            return true;
        case RecordEntryKind::RegistrationRun:
        case RecordEntryKind::RuntimeUpdate:
            return true; // names a step, not a file: nothing of it to put back
        default:
            return undo_file(entry);
        }
    } catch (...) {
        return false;
    }
}

UnrestoredFile Unrestored(const RecordEntry& entry) {
    return {entry.backupOrigin.empty() ? entry.path : entry.backupOrigin, entry.backupPath};
}

std::vector<RecordEntry> InstallRecord::Rollback() noexcept {
    std::vector<RecordEntry> kept;
    try {
        kept.reserve(currentEntries.size());
    } catch (...) {
    }
    while (!currentEntries.empty()) {
        if (!UndoChange(currentEntries.back())) {
            try {
                kept.push_back(std::move(currentEntries.back()));
            } catch (...) {
            }
        }
        currentEntries.pop_back();
    }
    // The list is read last first by whoever tries again.
    std::reverse(kept.begin(), kept.end());
    return kept;
}

} // namespace vt
