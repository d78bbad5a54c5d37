/*
 * Formats and parses the run journal, a file of raw wide characters whose first line is a fixed
 * heading. Every later line is a set of tab-separated fields tagged by the first one: W for a work
 * folder, E for a record entry, K followed by k and v lines and closed by "." for a saved key, V
 * for one saved value, and C for commit. Writers build each line with `line`, which escapes every
 * field. Read loads the whole file, checks the heading and feeds each later line to a LineReader,
 * which appends Changes to the Contents in file order. WriteKept rewrites the journal through a
 * ".new" file and a replacing move.
 */
#include "record/journal_lines.h"

#include "support/unique_handle.h"

#include <shlwapi.h>

#include <cwchar>
#include <optional>
#include <string_view>

namespace vt::journal {
namespace {

// The first line must equal this text exactly, or Read marks the contents not valid and stops.
constexpr wchar_t heading[] = L"Vantorel installation journal 1";

// Fields are separated by tabs and lines by line ends, so these (and the escape
// character itself) are written as %XX.
std::wstring escaped(std::wstring_view text) {
    // A tab becomes "%09" and a percent sign "%25". Every other character passes unchanged.
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (c == L'%' || c == L'\t' || c == L'\n' || c == L'\r') {
            wchar_t code[4] = {};
            // Four characters hold "%XX" and the terminator. The escaped characters are all below
            // 0x10, so two digits always suffice.
            std::swprintf(code, 4, L"%%%02X", static_cast<unsigned>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Accepts both letter cases; anything else gives -1.
int hex_digit(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
}

// None when an escape is not one that `escaped` writes.
std::optional<std::wstring> unescaped(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign, so a percent sign in either of the last two
        // positions rejects the text.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex_digit(text[i + 1]);
        const int low = hex_digit(text[i + 2]);
        const auto c = static_cast<wchar_t>(high * 16 + low);
        // Only the four escapes that `escaped` writes are accepted, so "%41" is refused although
        // it is valid hex.
        if (high < 0 || low < 0 || (c != L'%' && c != L'\t' && c != L'\n' && c != L'\r')) {
            return std::nullopt;
        }
        out += c;
        i += 2;
    }
    return out;
}

// Two lowercase digits per byte: {0x0A, 0xFF} gives "0aff".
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

std::optional<std::vector<BYTE>> bytes_of(std::wstring_view text) {
    // An odd length is refused. An empty text gives an empty vector, so empty value data
    // round-trips.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<BYTE> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]);
        const int low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return out;
}

// Any root other than these two is written as HKLM, and root_of reads any unknown name back as
// HKLM.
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

// Each field is escaped, the fields are joined by tabs, and the line ends with a newline: {"W",
// "C:\x"} gives "W", a tab, "C:\x" and a newline.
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

// Splits at every tab and keeps empty fields: "a", two tabs, then "b" gives three fields, and an
// empty text gives one empty field. So the first field always exists.
std::vector<std::wstring_view> fields_of(std::wstring_view text) {
    std::vector<std::wstring_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find(L'\t', start);
        // With no tab left, npos as the length takes the rest of the text.
        fields.push_back(text.substr(start, tab == std::wstring_view::npos ? tab : tab - start));
        if (tab == std::wstring_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

} // namespace

std::wstring Heading() {
    return std::wstring(heading) + L'\n';
}

std::wstring WorkFolderLine(const std::wstring& folder) {
    return line({L"W", folder});
}

// Always writes eleven fields. The last three are empty when the original's identity is unknown,
// and the reader takes an empty size field to mean none.
std::wstring EntryLine(const RecordEntry& entry, const std::wstring& backup) {
    const bool known = entry.original.has_value();
    return line({L"E", number(static_cast<int>(entry.kind)), number(entry.tag),
                 entry.existedBefore ? L"1" : L"0", entry.backupIsCopy ? L"1" : L"0", entry.path,
                 backup, entry.backupOrigin,
                 known ? number(static_cast<long long>(entry.original->size)) : L"",
                 known ? number(static_cast<long long>(entry.original->writeTime)) : L"",
                 known ? number(entry.original->attributes) : L""});
}

// A key block is a K line, one k line per subkey, one v line per value, and a closing "." line.
// The reader holds the key until that dot.
std::wstring KeyLines(const SavedKey& key) {
    std::wstring out = line({L"K", root_name(key.root), key.key, key.existed ? L"1" : L"0"});
    for (const std::wstring& subkey : key.subkeys) {
        out += line({L"k", subkey});
    }
    for (const SavedValue& value : key.values) {
        out += line({L"v", value.subkey, value.name, number(value.type),
                     hex(value.data.data(), value.data.size())});
    }
    return out + line({L"."});
}

// Eight fields: root, key, value name, whether the key existed, whether the value existed, type,
// and data in hex.
std::wstring ValueLine(const SavedKeyValue& value) {
    return line({L"V", root_name(value.root), value.key, value.value.name,
                 value.keyExisted ? L"1" : L"0", value.existed ? L"1" : L"0",
                 number(value.value.type), hex(value.value.data.data(), value.value.data.size())});
}

std::wstring CommitLine() {
    return line({L"C"});
}

namespace {

// The changes that one line gives; false when the line does not parse.
class LineReader {
public:
    explicit LineReader(Contents& contents) : contents_(contents) {}

    // Every field is unescaped before the type is looked at, so one bad escape rejects the whole
    // line.
    bool Read(std::wstring_view raw) {
        std::vector<std::wstring> fields;
        for (const auto field : fields_of(raw)) {
            auto text = unescaped(field);
            if (!text) {
                return false;
            }
            fields.push_back(std::move(*text));
        }
        const std::wstring& type = fields[0];
        if (type == L"W" && fields.size() == 2) {
            Change change;
            change.kind = Change::Kind::WorkFolder;
            change.folder = fields[1];
            contents_.changes.push_back(std::move(change));
        } else if (type == L"E" && fields.size() == 11) {
            return Entry(fields);
        } else if (type == L"K" && fields.size() == 4) {
            // A new K line starts a fresh key and drops any earlier one that was never closed.
            key_.emplace();
            key_->root = root_of(fields[1]);
            key_->key = fields[2];
            key_->existed = fields[3] == L"1";
        } else if (type == L"k" && key_ && fields.size() == 2) {
            key_->subkeys.push_back(fields[1]);
        } else if (type == L"v" && key_ && fields.size() == 5) {
            const auto data = bytes_of(fields[4]);
            if (!data) {
                return false;
            }
            key_->values.push_back({fields[1], fields[2], to_number(fields[3]), *data});
        } else if (type == L"." && key_) {
            Change change;
            change.kind = Change::Kind::Key;
            change.key = std::move(*key_);
            key_.reset();
            contents_.changes.push_back(std::move(change));
        } else if (type == L"V" && fields.size() == 8) {
            const auto data = bytes_of(fields[7]);
            if (!data) {
                return false;
            }
            Change change;
            change.kind = Change::Kind::Value;
            // The value's subkey is left empty; the other fields map in line order.
            change.value = {root_of(fields[1]),
                            fields[2],
                            fields[4] == L"1",
                            fields[5] == L"1",
                            {{}, fields[3], to_number(fields[6]), *data}};
            contents_.changes.push_back(std::move(change));
        } else if (type == L"C" && fields.size() == 1) {
            // Lines after the commit line are still read.
            contents_.committed = true;
        } else {
            return false;
        }
        return true;
    }

private:
    // Conversion has no error check: text that is not a number gives 0.
    static DWORD to_number(const std::wstring& text) {
        return static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 10));
    }

    bool Entry(const std::vector<std::wstring>& fields) {
        const long kind = std::wcstol(fields[1].c_str(), nullptr, 10);
        // Kinds outside the enum's range reject the line; the tag is taken as it stands.
        if (kind < 0 || kind > static_cast<long>(RecordEntryKind::RuntimeUpdate)) {
            return false;
        }
        Change change;
        RecordEntry& entry = change.entry;
        entry.kind = static_cast<RecordEntryKind>(kind);
        entry.tag = static_cast<std::int32_t>(std::wcstol(fields[2].c_str(), nullptr, 10));
        entry.existedBefore = fields[3] == L"1";
        entry.backupIsCopy = fields[4] == L"1";
        entry.path = fields[5];
        entry.backupPath = fields[6];
        entry.backupOrigin = fields[7];
        // An empty size field means no identity was written; otherwise all three numbers are
        // parsed.
        if (!fields[8].empty()) {
            entry.original =
                FileIdentity{std::wcstoull(fields[8].c_str(), nullptr, 10),
                             std::wcstoull(fields[9].c_str(), nullptr, 10), to_number(fields[10])};
        }
        contents_.changes.push_back(std::move(change));
        return true;
    }

    Contents& contents_;
    // Set by a K line and moved into a Change by the closing dot.
    std::optional<SavedKey> key_; // a saved key until its closing line
};

} // namespace

// Fills `error` when the file cannot be opened, sized or read, and `valid` only after the first
// complete line has been checked.
Contents Read(const std::wstring& path) {
    Contents contents;
    unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size)) {
        contents.error = ::GetLastError();
        return contents;
    }
    // A journal of a run over hundreds of thousands of files is tens of megabytes.
    if (size.QuadPart > (1LL << 30)) {
        // The cap also keeps the byte count within the DWORD that the single read below takes.
        contents.error = ERROR_FILE_TOO_LARGE;
        return contents;
    }
    // The byte size is divided into wide characters, so an odd trailing byte is dropped.
    std::wstring text(static_cast<std::size_t>(size.QuadPart) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    if (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                    &read, nullptr)) {
        contents.error = ::GetLastError();
        return contents;
    }
    // Trimmed to what the read actually returned.
    text.resize(read / sizeof(wchar_t));

    LineReader reader(contents);
    std::size_t start = 0;
    bool first = true;
    // Only lines ended by a newline are handled; a last line without one is never read.
    for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        const std::wstring_view raw(text.data() + start, end - start);
        if (first) {
            first = false;
            // Compared without the newline, which the find has already excluded.
            contents.valid = raw == heading;
            if (!contents.valid) {
                return contents;
            }
        } else {
            // The reader's result is ignored: a line that does not parse is skipped and the next
            // one is read.
            reader.Read(raw);
        }
    }
    return contents;
}

// Writes the heading and one E line per entry, each with its own backup path, and no commit line.
void WriteKept(const std::wstring& path, const std::vector<RecordEntry>& entries) noexcept {
    try {
        std::wstring text = Heading();
        for (const RecordEntry& entry : entries) {
            text += EntryLine(entry, entry.backupPath);
        }
        // The new text goes to a sibling file and is flushed before the move replaces the journal
        // with write-through. The old journal stays whole until then.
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
        // A failed move deletes the new file and leaves the old journal in place.
        if (!::MoveFileExW(next.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            ::DeleteFileW(next.c_str());
        }
    } catch (...) {
    }
}

} // namespace vt::journal
