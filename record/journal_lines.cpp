#include "record/journal_lines.h"

#include "support/unique_handle.h"

#include <shlwapi.h>

#include <cwchar>
#include <optional>
#include <string_view>

namespace vt::journal {
namespace {

constexpr wchar_t heading[] = L"Vantorel installation journal 1";

// Fields are separated by tabs and lines by line ends, so these (and the escape
// character itself) are written as %XX.
std::wstring escaped(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (c == L'%' || c == L'\t' || c == L'\n' || c == L'\r') {
            wchar_t code[4] = {};
            std::swprintf(code, 4, L"%%%02X", static_cast<unsigned>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring unescaped(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size()) {
            out += static_cast<wchar_t>(std::wcstoul(std::wstring(text.substr(i + 1, 2)).c_str(),
                                                     nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::wstring hex(const BYTE* data, std::size_t size) {
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
    }
    return out;
}

std::vector<BYTE> bytes_of(std::wstring_view text) {
    std::vector<BYTE> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<BYTE>(
            std::wcstoul(std::wstring(text.substr(i, 2)).c_str(), nullptr, 16)));
    }
    return out;
}

const wchar_t* root_name(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) {
        return L"HKCR";
    }
    return root == HKEY_CURRENT_USER ? L"HKCU" : L"HKLM";
}

HKEY root_of(std::wstring_view name) {
    if (name == L"HKCR") {
        return HKEY_CLASSES_ROOT;
    }
    return name == L"HKCU" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::wstring line(std::initializer_list<std::wstring_view> fields) {
    std::wstring out;
    for (const auto field : fields) {
        if (!out.empty()) {
            out += L'\t';
        }
        out += escaped(field);
    }
    return out + L'\n';
}

std::wstring number(long long value) {
    return std::to_wstring(value);
}

std::wstring joined(const std::wstring& key, const std::wstring& subkey) {
    return subkey.empty() ? key : key + L"\\" + subkey;
}

// Every value and subkey below `key`, parents first.
void save_key(HKEY key, const std::wstring& relative, std::wstring& out) {
    DWORD longest_name = 0;
    DWORD longest_data = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &longest_name, &longest_data, nullptr, nullptr);
    std::vector<wchar_t> name(longest_name + 2);
    std::vector<BYTE> data(longest_data + 2);
    for (DWORD index = 0;; ++index) {
        DWORD name_length = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (::RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type, data.data(),
                            &size) != ERROR_SUCCESS) {
            break;
        }
        out += line({L"v", relative, {name.data(), name_length}, number(type),
                     hex(data.data(), size)});
    }
    std::vector<std::wstring> children;
    for (DWORD index = 0;; ++index) {
        wchar_t child[256] = {};
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, child, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        children.emplace_back(child, length);
    }
    for (const std::wstring& child : children) {
        const std::wstring child_relative = joined(relative, child);
        out += line({L"k", child_relative});
        unique_hkey opened;
        if (::RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS) {
            save_key(opened.get(), child_relative, out);
        }
    }
}

std::vector<std::wstring_view> fields_of(std::wstring_view text) {
    std::vector<std::wstring_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find(L'\t', start);
        fields.push_back(text.substr(start, tab == std::wstring_view::npos ? tab : tab - start));
        if (tab == std::wstring_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

void set_value(HKEY root, const std::wstring& key, const SavedValue& value) {
    unique_hkey opened;
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, opened.put(), nullptr) == ERROR_SUCCESS) {
        ::RegSetValueExW(opened.get(), value.name.empty() ? nullptr : value.name.c_str(), 0,
                         value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
    }
}

} // namespace

std::wstring Heading() {
    return std::wstring(heading) + L'\n';
}

std::wstring WorkFolderLine(const std::wstring& folder) {
    return line({L"W", folder});
}

std::wstring EntryLine(const RecordEntry& entry, const std::wstring& backup) {
    return line({L"E", number(static_cast<int>(entry.kind)), number(entry.tag),
                 entry.existedBefore ? L"1" : L"0", entry.backupIsCopy ? L"1" : L"0", entry.path,
                 backup, entry.backupOrigin});
}

std::wstring KeyLines(HKEY root, const std::wstring& subkey) {
    unique_hkey key;
    if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        return line({L"K", root_name(root), subkey, L"0"}) + L".\n";
    }
    std::wstring out = line({L"K", root_name(root), subkey, L"1"});
    save_key(key.get(), {}, out);
    return out + L".\n";
}

std::wstring ValueLine(HKEY root, const std::wstring& subkey, const std::wstring& name) {
    unique_hkey key;
    if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) {
        return line({L"V", root_name(root), subkey, name, L"0", L"0", L"0", L""});
    }
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
        return line({L"V", root_name(root), subkey, name, L"1", L"0", L"0", L""});
    }
    std::vector<BYTE> data(size + 2);
    ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size);
    return line({L"V", root_name(root), subkey, name, L"1", L"1", number(type),
                 hex(data.data(), size)});
}

std::wstring CommitLine() {
    return line({L"C"});
}

Contents Read(const std::wstring& path) {
    Contents contents;
    unique_file file(::CreateFileW(path.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > (64 << 20)) {
        return contents;
    }
    std::wstring text(static_cast<std::size_t>(size.QuadPart) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    if (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                    &read, nullptr)) {
        return contents;
    }
    text.resize(read / sizeof(wchar_t));

    std::optional<Change> key; // a saved key until its closing line
    std::size_t start = 0;
    bool first = true;
    for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        const std::wstring_view raw(text.data() + start, end - start);
        if (first) {
            first = false;
            contents.valid = raw == heading;
            if (!contents.valid) {
                return contents;
            }
            continue;
        }
        const auto fields = fields_of(raw);
        const std::wstring_view type = fields[0];
        const auto field = [&fields](std::size_t i) {
            return i < fields.size() ? unescaped(fields[i]) : std::wstring();
        };
        const auto flag = [&fields](std::size_t i) { return i < fields.size() && fields[i] == L"1"; };
        if (type == L"W") {
            Change change;
            change.kind = Change::Kind::WorkFolder;
            change.text = field(1);
            contents.changes.push_back(std::move(change));
        } else if (type == L"E" && fields.size() == 8) {
            Change change;
            const long kind = std::wcstol(field(1).c_str(), nullptr, 10);
            if (kind < 0 || kind > static_cast<long>(RecordEntryKind::RuntimeUpdate)) {
                continue;
            }
            change.entry.kind = static_cast<RecordEntryKind>(kind);
            change.entry.tag = static_cast<std::int32_t>(std::wcstol(field(2).c_str(), nullptr, 10));
            change.entry.existedBefore = flag(3);
            change.entry.backupIsCopy = flag(4);
            change.entry.path = field(5);
            change.entry.backupPath = field(6);
            change.entry.backupOrigin = field(7);
            contents.changes.push_back(std::move(change));
        } else if (type == L"K" && fields.size() == 4) {
            key.emplace();
            key->kind = Change::Kind::Key;
            key->root = root_of(fields[1]);
            key->key = field(2);
            key->existed = flag(3);
        } else if (type == L"k" && key) {
            key->subkeys.push_back(field(1));
        } else if (type == L"v" && key && fields.size() == 5) {
            key->values.push_back({field(1), field(2),
                                   static_cast<DWORD>(std::wcstoul(field(3).c_str(), nullptr, 10)),
                                   bytes_of(fields[4])});
        } else if (type == L"." && key) {
            contents.changes.push_back(std::move(*key));
            key.reset();
        } else if (type == L"V" && fields.size() == 8) {
            Change change;
            change.kind = Change::Kind::Value;
            change.root = root_of(fields[1]);
            change.key = field(2);
            change.keyExisted = flag(4);
            change.existed = flag(5);
            change.values.push_back(
                {{}, field(3), static_cast<DWORD>(std::wcstoul(field(6).c_str(), nullptr, 10)),
                 bytes_of(fields[7])});
            contents.changes.push_back(std::move(change));
        } else if (type == L"C") {
            contents.committed = true;
        }
    }
    return contents;
}

void Restore(const Change& change) {
    if (change.kind == Change::Kind::Key) {
        ::SHDeleteKeyW(change.root, change.key.c_str());
        if (!change.existed) {
            return;
        }
        unique_hkey created;
        ::RegCreateKeyExW(change.root, change.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_WRITE, nullptr, created.put(), nullptr);
        for (const std::wstring& subkey : change.subkeys) {
            unique_hkey child;
            ::RegCreateKeyExW(change.root, joined(change.key, subkey).c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, child.put(), nullptr);
        }
        for (const SavedValue& value : change.values) {
            set_value(change.root, joined(change.key, value.subkey), value);
        }
        return;
    }
    if (change.kind != Change::Kind::Value || change.values.empty()) {
        return;
    }
    const SavedValue& value = change.values.front();
    if (change.existed) {
        set_value(change.root, change.key, value);
        return;
    }
    unique_hkey key;
    if (::RegOpenKeyExW(change.root, change.key.c_str(), 0, KEY_ALL_ACCESS, key.put()) !=
        ERROR_SUCCESS) {
        return;
    }
    ::RegDeleteValueW(key.get(), value.name.c_str());
    DWORD subkeys = 0;
    DWORD values = 0;
    const bool empty = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                          nullptr, &values, nullptr, nullptr, nullptr,
                                          nullptr) == ERROR_SUCCESS &&
                       subkeys == 0 && values == 0;
    key.reset();
    if (!change.keyExisted && empty) {
        ::RegDeleteKeyW(change.root, change.key.c_str());
    }
}

void WriteKept(const std::wstring& path, const std::vector<RecordEntry>& entries) noexcept {
    try {
        std::wstring text = Heading();
        for (const RecordEntry& entry : entries) {
            text += EntryLine(entry, entry.backupPath);
        }
        const std::wstring next = path + L".new";
        {
            unique_file file(::CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            const auto size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            DWORD written = 0;
            if (!file || !::WriteFile(file.get(), text.data(), size, &written, nullptr) ||
                written != size || !::FlushFileBuffers(file.get())) {
                file.reset();
                ::DeleteFileW(next.c_str());
                return; // the journal as it was is still there to try again
            }
        }
        if (!::MoveFileExW(next.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            ::DeleteFileW(next.c_str());
        }
    } catch (...) {
    }
}

} // namespace vt::journal
