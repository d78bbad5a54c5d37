// Writing the record file "Uninstall.ulog": UTF-16LE with a byte-order mark, six
// header lines and one line per entry.
#include "record/install_record.h"

#include "record/run_journal.h"
#include "support/product_constants.h"
#include "support/test_point.h"
#include "support/unique_handle.h"

#include <array>
#include <optional>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vt {
namespace {

constexpr DWORD record_attributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What the merge has seen: the kinds of single entries (shortcuts, the uninstall
// key, the runs) and the recorded folders and files by name. Whether an entry
// names one of them under another spelling is asked of the file system only for
// an entry not found by name, and the identities of the seen files are gathered
// once, on the first such question.
class MergeIndex {
public:
    // Whether an entry like this one is there already.
    [[nodiscard]] bool Holds(const RecordEntry& entry) {
        if (single(entry)) {
            return kinds_[index(entry)];
        }
        if (names_.contains(tagged(entry, NameKey(entry.path)))) {
            return true;
        }
        const std::wstring file = FileKey(entry.path);
        if (file.empty()) {
            return false;
        }
        if (!files_known_) {
            for (const RecordEntry* seen : paths_) {
                if (const std::wstring key = FileKey(seen->path); !key.empty()) {
                    files_.insert(tagged(*seen, key));
                }
            }
            files_known_ = true;
        }
        return files_.contains(tagged(entry, file));
    }
    // The entry stays in the list while the index lives.
    void Add(const RecordEntry& entry) {
        if (single(entry)) {
            kinds_[index(entry)] = true;
            return;
        }
        names_.insert(tagged(entry, NameKey(entry.path)));
        paths_.push_back(&entry);
        if (files_known_) {
            if (const std::wstring key = FileKey(entry.path); !key.empty()) {
                files_.insert(tagged(entry, key));
            }
        }
    }

private:
    static bool single(const RecordEntry& entry) {
        return static_cast<int>(entry.kind) >= static_cast<int>(RecordEntryKind::MenuShortcut);
    }
    static std::size_t index(const RecordEntry& entry) {
        return static_cast<std::size_t>(entry.kind) & 7;
    }
    static std::wstring tagged(const RecordEntry& entry, const std::wstring& key) {
        return std::to_wstring(static_cast<int>(entry.kind)) + L"|" + key;
    }

    std::array<bool, 8> kinds_{};
    std::unordered_set<std::wstring> names_;
    std::vector<const RecordEntry*> paths_;
    std::unordered_set<std::wstring> files_;
    bool files_known_ = false;
};

// The record file's lines, gathered into blocks of 32 K characters and written a
// block at a time. A line allocates nothing once the block exists: a record of
// 100,000 entries is written without 100,000 trips to the heap and the system.
class LineWriter {
public:
    explicit LineWriter(HANDLE file) : file_(file) { block_.reserve(block_size); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void text(std::wstring_view text) {
        if (block_.size() + text.size() > block_size) {
            flush();
        }
        block_.append(text);
    }
    void line(std::wstring_view text) {
        this->text(text);
        this->text(L"\r\n");
    }
    // Writes what is gathered so far.
    void flush() {
        const auto size = static_cast<DWORD>(block_.size() * sizeof(wchar_t));
        DWORD written = 0;
        if (size != 0 &&
            (!::WriteFile(file_, block_.data(), size, &written, nullptr) || written != size)) {
            ok_ = false;
        }
        block_.clear();
    }
    // At least `width` digits, with leading zeros; never grouped, whatever the
    // process's locale ("1000", not "1.000"), as the reader expects them.
    void number(std::uint64_t value, unsigned base, int width) {
        static constexpr wchar_t digits[] = L"0123456789abcdef";
        std::array<wchar_t, 24> buffer{};
        auto at = buffer.end();
        do {
            *--at = digits[value % base];
            value /= base;
            --width;
        } while (value != 0 || width > 0);
        text({at, buffer.end()});
    }
    // Writes what is gathered; false when any write failed.
    [[nodiscard]] bool finish() {
        flush();
        return ok_;
    }

private:
    static constexpr std::size_t block_size = 32 * 1024;

    HANDLE file_;
    std::wstring block_;
    bool ok_ = true;
};

// "NNNN:KKKK:S -- path": the entry's number (decimal), its kind and tag (hex) and
// whether it succeeded.
void write_entry_line(LineWriter& out, std::size_t number, const RecordEntry& entry) {
    const unsigned code = static_cast<unsigned>(entry.kind) * 256 + (entry.tag & 0xFF);
    out.number(number, 10, 4);
    out.text(L":");
    out.number(code, 16, 4);
    out.text(entry.succeeded ? L":1 -- " : L":0 -- ");
    out.line(entry.path);
}

// The journal keeps a copy of an earlier record file before the file is written
// anew, so that an interrupted run leaves the earlier one: the copy's name (empty
// without an earlier file), or none when the journal could not keep it.
std::optional<std::wstring> journal_record_file(RunJournal* journal,
                                                const std::wstring& recordFile) {
    if (journal == nullptr) {
        return std::wstring();
    }
    RecordEntry entry;
    entry.path = recordFile;
    entry.original = IdentityOf(recordFile);
    entry.existedBefore = entry.original.has_value();
    std::wstring copy = entry.existedBefore ? MakeBackup(nullptr, true) : std::wstring();
    if ((entry.existedBefore && copy.empty()) || journal->Entry(entry, copy) != 0 ||
        (!copy.empty() && PlaceBackup(recordFile.c_str(), copy, true) != 0)) {
        return std::nullopt;
    }
    return copy;
}

} // namespace

bool InstallRecord::Write(const std::wstring& recordFile, const std::wstring& installFolder,
                          const std::wstring& shortcutFolder) noexcept {
    bool result = false;
    std::wstring record_copy;
    try {
        // 1. The earlier entries that this run does not repeat go first (an
        // earlier entry also repeats one kept after it).
        if (!earlierEntries.empty()) {
            MergeIndex seen;
            for (const RecordEntry& entry : currentEntries) {
                seen.Add(entry);
            }
            while (!earlierEntries.empty()) {
                auto last = std::prev(earlierEntries.end());
                if (seen.Holds(*last)) {
                    earlierEntries.erase(last);
                } else {
                    seen.Add(*last);
                    currentEntries.splice(currentEntries.begin(), earlierEntries, last);
                }
            }
        }
        // 2. to 4. The file; never over an earlier one that the journal cannot keep.
        const auto kept = journal_record_file(journal, recordFile);
        record_copy = kept.value_or(std::wstring());
        if (kept) {
            ::SetFileAttributesW(recordFile.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        unique_file file(kept ? ::CreateFileW(recordFile.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                              : INVALID_HANDLE_VALUE);
        if (file) {
            LineWriter out(file.get());
            out.text(L"\xFEFF"); // the byte-order mark
            std::wstring install = L"Install " + std::wstring(product::LabelWithVersion);
            if (!previousLabel.empty()) {
                install += L" -- Update (" + previousLabel + L")";
            }
            const std::wstring shortcut_header = L"Shortcut Path : " + shortcutFolder;
            out.line(L"// Uninstall Log File v1");
            out.line(L"// ############ WARNING: Do not delete or modify this file. ############");
            out.line(L"// " + install);
            out.line(L"// Install Path : " + installFolder);
            out.line(L"// " + shortcut_header);
            out.line(L"// " + std::wstring(shortcut_header.size(), L'-'));
            out.flush();
            TestPoint("record header");
            std::size_t number = 0;
            for (RecordEntry& entry : currentEntries) {
                if (entry.kind == RecordEntryKind::UninstallKey) {
                    entry.path = std::wstring(L"HKEY_LOCAL_MACHINE\\") + product::UninstallKey;
                } else if (entry.kind == RecordEntryKind::RegistrationRun) {
                    entry.path = L"HKEY_CLASSES_ROOT\\...";
                }
                write_entry_line(out, number++, entry);
            }
            result = out.finish();
            file.reset();
            ::SetFileAttributesW(recordFile.c_str(), record_attributes);
        }
    } catch (...) {
        result = false;
    }
    DiscardBackups();
    if (!record_copy.empty()) {
        ::SetFileAttributesW(record_copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(record_copy.c_str());
    }
    return result;
}

void InstallRecord::DiscardBackups() noexcept {
    // The run is complete from here on: an interruption now only leaves backups
    // to discard.
    if (journal != nullptr) {
        journal->Commit();
    }
    TestPoint("run committed");
    // 5. Every backup goes, also when the file could not be written.
    for (RecordEntry& entry : currentEntries) {
        if (!entry.backupPath.empty()) {
            ::SetFileAttributesW(entry.backupPath.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(entry.backupPath.c_str());
            entry.backupPath.clear();
        }
    }
}

} // namespace vt
