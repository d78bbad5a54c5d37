// Registry keys and values as they were before a run changed them, saved whole
// and written back the same way: for the run's journal, so that an interrupted
// run can be undone.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace vt {

struct SavedValue {
    std::wstring subkey; // below the saved key; empty for the key itself
    std::wstring name;   // empty for the key's default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A key with all its subkeys (parents first) and values, or that it was absent.
struct SavedKey {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring key;
    bool existed = false;
    std::vector<std::wstring> subkeys;
    std::vector<SavedValue> values;
};

// One value, or that it (or its key) was absent.
struct SavedKeyValue {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring key;
    bool keyExisted = false;
    bool existed = false;
    SavedValue value;
};

// The key as it is now; none when it could not be read whole (it must then not be
// changed).
[[nodiscard]] std::optional<SavedKey> SaveKey(HKEY root, const std::wstring& key);
[[nodiscard]] std::optional<SavedKeyValue> SaveKeyValue(HKEY root, const std::wstring& key,
                                                        const std::wstring& name);

// Writes them back: the key deleted and made again as it was; the value set again,
// or deleted (with its key when the run made the key and it is empty).
void Restore(const SavedKey& saved);
void Restore(const SavedKeyValue& saved);

// The keys and the value that a run changes, the only ones a journal may name.
[[nodiscard]] bool IsRunKey(HKEY root, const std::wstring& key);
[[nodiscard]] bool IsRunValue(HKEY root, const std::wstring& key, const std::wstring& name);

} // namespace vt
