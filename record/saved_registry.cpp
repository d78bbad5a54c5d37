/*
 * Saves registry keys and single values before a run changes them, and writes them back to undo
 * it. SaveKey walks a key tree through save_below into a flat SavedKey, whose subkeys and values
 * carry paths relative to the saved key; Restore deletes the tree and rebuilds it from those
 * lists. SaveKeyValue and its Restore handle one value, and delete its key afterwards only when
 * the key was absent before and is left empty.
 */
#include "record/saved_registry.h"

#include "support/product_constants.h"
#include "support/unique_handle.h"

#include <shlwapi.h>

namespace vt {
namespace {

// Builds relative paths: joined("", "A") gives "A", and joined("A", "B") gives "A\B".
std::wstring joined(const std::wstring& key, const std::wstring& subkey) {
    return subkey.empty() ? key : key + L"\\" + subkey;
}

// Every value and subkey below `key`, parents first; false when anything could
// not be read.
bool save_below(HKEY key, const std::wstring& relative, SavedKey& saved) {
    // These come back as the longest value name in characters and the longest data in bytes,
    // neither counting a terminator, so the buffers get two more. A value that grows after this
    // query makes the enumeration fail, and with it the whole save.
    DWORD longest_name = 0;
    DWORD longest_data = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &longest_name, &longest_data, nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<wchar_t> name(longest_name + 2);
    std::vector<BYTE> data(longest_data + 2);
    for (DWORD index = 0;; ++index) {
        DWORD name_length = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        // name_length and size come back as what was actually read (characters without the
        // terminator, and bytes), so each value copies only its own name and data.
        const LSTATUS status = ::RegEnumValueW(key, index, name.data(), &name_length, nullptr,
                                               &type, data.data(), &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            return false;
        }
        saved.values.push_back(
            {relative, {name.data(), name_length}, type, {data.begin(), data.begin() + size}});
    }
    // Subkey names are gathered before any is opened. Each one is then recorded before its own
    // subkeys, so the list stays parents first: A, A\B, then C.
    std::vector<std::wstring> children;
    for (DWORD index = 0;; ++index) {
        wchar_t child[256] = {};
        DWORD length = 256;
        const LSTATUS status =
            ::RegEnumKeyExW(key, index, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            return false;
        }
        children.emplace_back(child, length);
    }
    for (const std::wstring& child : children) {
        const std::wstring child_relative = joined(relative, child);
        saved.subkeys.push_back(child_relative);
        unique_hkey opened;
        // A subkey that cannot be opened or read fails the whole save, so a partly saved key is
        // never returned.
        if (::RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS ||
            !save_below(opened.get(), child_relative, saved)) {
            return false;
        }
    }
    return true;
}

void set_value(HKEY root, const std::wstring& key, const SavedValue& value) {
    unique_hkey opened;
    // Creates the key when it is missing, for example a subkey that holds only values. Errors are
    // ignored, and an empty name sets the key's default value.
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, opened.put(), nullptr) == ERROR_SUCCESS) {
        ::RegSetValueExW(opened.get(), value.name.empty() ? nullptr : value.name.c_str(), 0,
                         value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
    }
}

} // namespace

std::optional<SavedKey> SaveKey(HKEY root, const std::wstring& key) {
    SavedKey saved{root, key, false, {}, {}};
    unique_hkey opened;
    const LSTATUS status = ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put());
    // An absent key is a successful save with existed false, so Restore then only deletes what the
    // run made.
    if (status == ERROR_FILE_NOT_FOUND) {
        return saved;
    }
    saved.existed = true;
    if (status != ERROR_SUCCESS || !save_below(opened.get(), {}, saved)) {
        return std::nullopt;
    }
    return saved;
}

std::optional<SavedKeyValue> SaveKeyValue(HKEY root, const std::wstring& key,
                                          const std::wstring& name) {
    SavedKeyValue saved{root, key, false, false, {{}, name, REG_NONE, {}}};
    unique_hkey opened;
    const LSTATUS status = ::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, opened.put());
    if (status == ERROR_FILE_NOT_FOUND) {
        return saved;
    }
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    saved.keyExisted = true;
    // The first query asks only for the size. The second reads the data, and size is set again to
    // what it returned.
    DWORD size = 0;
    LSTATUS query =
        ::RegQueryValueExW(opened.get(), name.c_str(), nullptr, &saved.value.type, nullptr, &size);
    if (query == ERROR_FILE_NOT_FOUND) {
        return saved;
    }
    saved.value.data.resize(size);
    query = ::RegQueryValueExW(opened.get(), name.c_str(), nullptr, &saved.value.type,
                               saved.value.data.data(), &size);
    if (query != ERROR_SUCCESS) {
        return std::nullopt;
    }
    saved.value.data.resize(size);
    saved.existed = true;
    return saved;
}

void Restore(const SavedKey& saved) {
    ::SHDeleteKeyW(saved.root, saved.key.c_str());
    if (!saved.existed) {
        return;
    }
    // Failures are ignored. The key is made again even without subkeys or values, so an empty key
    // that existed comes back.
    unique_hkey created;
    ::RegCreateKeyExW(saved.root, saved.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, created.put(), nullptr);
    for (const std::wstring& subkey : saved.subkeys) {
        unique_hkey child;
        ::RegCreateKeyExW(saved.root, joined(saved.key, subkey).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, child.put(), nullptr);
    }
    for (const SavedValue& value : saved.values) {
        set_value(saved.root, joined(saved.key, value.subkey), value);
    }
}

void Restore(const SavedKeyValue& saved) {
    if (saved.existed) {
        set_value(saved.root, saved.key, saved.value);
        return;
    }
    unique_hkey key;
    if (::RegOpenKeyExW(saved.root, saved.key.c_str(), 0, KEY_ALL_ACCESS, key.put()) !=
        ERROR_SUCCESS) {
        return;
    }
    ::RegDeleteValueW(key.get(), saved.value.name.c_str());
    DWORD subkeys = 0;
    DWORD values = 0;
    const bool empty =
        ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                           &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys == 0 && values == 0;
    // The handle is closed before the key is deleted by its path. When the count query fails, the
    // key counts as not empty and is kept.
    key.reset();
    if (!saved.keyExisted && empty) {
        ::RegDeleteKeyW(saved.root, saved.key.c_str());
    }
}

bool IsRunKey(HKEY root, const std::wstring& key) {
    if (root != HKEY_LOCAL_MACHINE) {
        return false;
    }
    // Only keys under HKEY_LOCAL_MACHINE count, compared without regard to case: the uninstall
    // key, or the classes key joined with each registration name.
    if (::lstrcmpiW(key.c_str(), product::UninstallKey) == 0) {
        return true;
    }
    for (const wchar_t* registered : product::RegistrationKeys) {
        if (::lstrcmpiW(key.c_str(), (std::wstring(product::ClassesKey) + registered).c_str()) ==
            0) {
            return true;
        }
    }
    return false;
}

bool IsRunValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    return root == HKEY_LOCAL_MACHINE && ::lstrcmpiW(key.c_str(), product::MakerKey) == 0 &&
           ::lstrcmpiW(name.c_str(), product::ProgramPathValue) == 0;
}

} // namespace vt
