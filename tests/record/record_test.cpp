// The installation record on real files, folders and registry keys.
#include "record/install_record.h"
#include "record/key_restorer.h"
#include "scratch_folder.h"
#include "support/product_constants.h"
#include "support/registry.h"
#include "support/unique_handle.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <cwchar>
#include <locale>

namespace {

using vt::InstallRecord;
using vt::RecordEntryKind;
using vt::test::read_file;
using vt::test::write_file;

// Builds the exact bytes expected of a record file: the FF FE byte-order mark, then each 16-bit
// character as its low byte followed by its high byte. For example, L"A\r\n" gives FF FE 41 00 0D
// 00 0A 00.
std::string utf16_file(const std::wstring& lines) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : lines) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Clears every attribute below the path first, so that files left read-only (such as a written
// record) do not stop remove_all. Any error, including a missing path, is swallowed through ec.
void remove_tree(const std::wstring& path) {
    boost::system::error_code ec;
    for (boost::filesystem::recursive_directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    boost::filesystem::remove_all(path, ec);
}

// C:\Apps and C:\Menu of the Wine prefix, as in the worked example.
class WorkedExample : public ::testing::Test {
protected:
    // Removes leftovers of an earlier run and creates only C:\Menu. The expected record then lists
    // the created folders C:\Apps and C:\Apps\Plankwise, and C:\Menu\Plankwise, but not C:\Menu.
    void SetUp() override {
        remove_tree(L"C:\\Apps");
        remove_tree(L"C:\\Menu");
        ::CreateDirectoryW(L"C:\\Menu", nullptr);
    }
    void TearDown() override {
        remove_tree(L"C:\\Apps");
        remove_tree(L"C:\\Menu");
    }
};

// Each entry line reads index:KKTT:S -- path. The index has four digits, KK is the kind, TT is the
// tag as a byte with -1 shown as ff, and S is 1 for success. For example, the file with tag 2
// becomes 0102, and the registration run (kind 06, tag -1) becomes 06ff.
TEST_F(WorkedExample, IsWrittenByteForByte) {
    InstallRecord record;
    record.AddFile(L"C:\\Apps\\Plankwise\\Uninstall.exe", 2, false);
    // The file appears between opening the entry with AddFile and committing it, as an installer
    // step would produce it.
    write_file(L"C:\\Apps\\Plankwise\\Uninstall.exe", "u");
    record.CommitLast(true);
    record.AddFile(L"C:\\Apps\\Plankwise\\Plankwise.exe", 1, false);
    record.CommitLast(true);
    record.AddShortcut(0, L"C:\\Menu\\Plankwise");
    // For a shortcut, the committed text becomes the entry's path, which is the .lnk file's name.
    record.CommitLast(true, L"C:\\Menu\\Plankwise\\Plankwise 6.07.lnk");
    // No key handle is passed here. The line below shows the key's full name in the file, yet the
    // loaded entry's path comes back empty.
    record.AddUninstallKey(nullptr);
    record.CommitLast(true);
    record.AddRegistrationRun();
    record.CommitLast(true);
    const std::wstring file = L"C:\\Apps\\Plankwise\\Uninstall.ulog";
    // The install and shortcut folders given here become the two path lines of the header.
    ASSERT_TRUE(record.Write(file, L"C:\\Apps\\Plankwise", L"C:\\Menu\\Plankwise"));
    EXPECT_EQ(
        read_file(file),
        utf16_file(L"// Uninstall Log File v1\r\n"
                   L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
                   L"// Install Plankwise 6.07\r\n"
                   L"// Install Path : C:\\Apps\\Plankwise\r\n"
                   L"// Shortcut Path : C:\\Menu\\Plankwise\r\n"
                   L"// ---------------------------------\r\n"
                   L"0000:00ff:1 -- C:\\Apps\r\n"
                   L"0001:00ff:1 -- C:\\Apps\\Plankwise\r\n"
                   L"0002:0102:1 -- C:\\Apps\\Plankwise\\Uninstall.exe\r\n"
                   L"0003:0101:1 -- C:\\Apps\\Plankwise\\Plankwise.exe\r\n"
                   L"0004:00ff:1 -- C:\\Menu\\Plankwise\r\n"
                   L"0005:02ff:1 -- C:\\Menu\\Plankwise\\Plankwise 6.07.lnk\r\n"
                   L"0006:05ff:1 -- HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                   L"CurrentVersion\\Uninstall\\Plankwise 6\r\n"
                   L"0007:06ff:1 -- HKEY_CLASSES_ROOT\\...\r\n"));
    // Wine keeps read-only and archive, not the not-content-indexed bit.
    EXPECT_EQ(::GetFileAttributesW(file.c_str()) & 0x21u, 0x21u);

    // Read back: the folders exist, the label and every entry come back.
    InstallRecord earlier;
    // Load fills the previous folders, the label and earlierEntries from the header and the entry
    // lines.
    earlier.Load(file.c_str());
    EXPECT_EQ(earlier.previousInstallFolder, L"C:\\Apps\\Plankwise");
    EXPECT_EQ(earlier.previousShortcutFolder, L"C:\\Menu\\Plankwise");
    EXPECT_EQ(earlier.previousLabel, L"Plankwise 6.07");
    ASSERT_EQ(earlier.earlierEntries.size(), 8u);
    auto it = earlier.earlierEntries.begin();
    // The first entry is the created C:\Apps folder, and its ff tag reads back as -1.
    EXPECT_EQ(it->kind, RecordEntryKind::Folder);
    EXPECT_EQ(it->tag, -1);
    // Two steps further lies index 2, Uninstall.exe, whose tag 2 survives the round trip.
    std::advance(it, 2);
    EXPECT_EQ(it->tag, 2);
    EXPECT_EQ(it->path, L"C:\\Apps\\Plankwise\\Uninstall.exe");
    // Index 6 is the uninstall key. Its path loads as empty even though the file shows the key
    // name.
    std::advance(it, 4);
    EXPECT_EQ(it->kind, RecordEntryKind::UninstallKey);
    EXPECT_EQ(it->path, L"");
    // The test expects this lookup to match the path only with the same case; the lowercase
    // spelling is not found.
    EXPECT_TRUE(earlier.WasInstalledBefore(L"C:\\Apps\\Plankwise\\Plankwise.exe"));
    EXPECT_FALSE(earlier.WasInstalledBefore(L"C:\\apps\\plankwise\\plankwise.exe"));

    // A read-only earlier record is replaced, and read-only again.
    earlier.AddRuntimeUpdate();
    // The non-ASCII character checks that entry text is written and read back as UTF-16.
    earlier.CommitLast(true, L"Mise \u00E0 jour de DirectX...");
    // Setting a previous label makes the header carry an update suffix. Reloading still yields
    // 6.07, the label being installed.
    earlier.previousLabel = L"Plankwise 6.05";
    // Writing must succeed over the read-only file written above.
    ASSERT_TRUE(earlier.Write(file, L"C:\\Apps\\Plankwise", L"C:\\Menu\\Plankwise"));
    EXPECT_EQ(::GetFileAttributesW(file.c_str()) & 0x21u, 0x21u);
    InstallRecord again;
    again.Load(file.c_str());
    EXPECT_EQ(again.previousLabel, L"Plankwise 6.07");
    // The 8 loaded entries are written ahead of the one new entry, giving 9.
    ASSERT_EQ(again.earlierEntries.size(), 9u);
    EXPECT_EQ(again.earlierEntries.back().kind, RecordEntryKind::RuntimeUpdate);
    EXPECT_EQ(again.earlierEntries.back().path, L"Mise \u00E0 jour de DirectX...");
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

class Record : public ::testing::Test {
protected:
    vt::test::ScratchFolder folder;
    // Each test gets a fresh scratch folder, so the record file never carries over between tests.
    std::wstring record_file() const { return folder / L"Uninstall.ulog"; }
    // Decodes the record written by these tests back into its entry lines. Decoding skips the two
    // BOM bytes, joins byte pairs little-endian, splits on CRLF and drops the six header lines.
    // Text after the last CRLF is dropped. The std::min keeps a file with fewer than six lines
    // from indexing past the end.
    std::vector<std::wstring> entry_lines() const {
        const std::string bytes = read_file(record_file());
        std::wstring text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        std::vector<std::wstring> lines;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(L"\r\n", from)) != std::wstring::npos; from = at + 2) {
            lines.push_back(text.substr(from, at - from));
        }
        return std::vector<std::wstring>(lines.begin() + std::min<std::size_t>(6, lines.size()),
                                         lines.end());
    }
};

// The earlier entry a.DLL names the same file as this run's A.dll (case aside) and disappears. The
// old menu shortcut is dropped once this run records a new one. The runtime update stays. Of the
// two kept.dat entries only the later one (failed, tag 3 so 0103:0) is kept. Earlier entries come
// before this run's.
TEST_F(Record, TheMergeDropsWhatThisRunRepeats) {
    InstallRecord record;
    const std::wstring a = folder / L"A.dll";
    // The aggregate fields used here are kind, path, success flag and tag, judging by how they
    // show up in the written lines.
    record.earlierEntries.push_back({RecordEntryKind::File, folder / L"a.DLL", {}, true, 0, {}});
    record.earlierEntries.push_back(
        {RecordEntryKind::MenuShortcut, L"C:\\Old\\P.lnk", {}, true, -1, {}});
    record.earlierEntries.push_back({RecordEntryKind::RuntimeUpdate, L"DirectX", {}, true, -1, {}});
    record.earlierEntries.push_back({RecordEntryKind::File, folder / L"kept.dat", {}, true, 3, {}});
    record.earlierEntries.push_back(
        {RecordEntryKind::File, folder / L"kept.dat", {}, false, 3, {}});
    record.AddFile(a, 0, false);
    record.CommitLast(true);
    record.AddShortcut(0, folder.path());
    record.CommitLast(true, (folder / L"New.lnk").c_str());
    ASSERT_TRUE(record.Write(record_file(), folder.path(), folder.path()));
    const auto lines = entry_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], L"0000:07ff:1 -- DirectX");
    EXPECT_EQ(lines[1], L"0001:0103:0 -- " + folder / L"kept.dat"); // the later of two equal
    EXPECT_EQ(lines[2], L"0002:0100:1 -- " + a);
    EXPECT_EQ(lines[3], L"0003:02ff:1 -- " + folder / L"New.lnk");
    // Write consumes the earlier list, so a second Write would not repeat these entries.
    EXPECT_TRUE(record.earlierEntries.empty());
}

// A damaged or edited record may name anything for a shortcut: only a shortcut
// file is moved out of the way of the new one, and nothing else is touched.
TEST_F(Record, OnlyAnEarlierShortcutFileIsMovedAside) {
    const std::wstring documents = folder / L"Documents";
    const std::wstring notes = folder / L"Notes.txt";
    ASSERT_TRUE(::CreateDirectoryW(documents.c_str(), nullptr));
    write_file(documents + L"\\mine.txt", "mine");
    write_file(notes, "my notes");
    InstallRecord record;
    // An earlier "menu shortcut" entry that names a folder holding the user's file.
    record.earlierEntries.push_back({RecordEntryKind::MenuShortcut, documents, {}, true, -1, {}});
    // An earlier uninstall-shortcut entry that names a plain text file rather than a .lnk.
    record.earlierEntries.push_back({RecordEntryKind::UninstallShortcut, notes, {}, true, -1, {}});
    record.AddShortcut(0, folder.path());
    record.CommitLast(true, (folder / L"New.lnk").c_str());
    record.AddShortcut(1, folder.path());
    record.CommitLast(true, (folder / L"Uninstall New.lnk").c_str());
    // Checked once after AddShortcut and again after Write, since either step could move an
    // earlier shortcut.
    EXPECT_EQ(read_file(documents + L"\\mine.txt"), "mine");
    EXPECT_EQ(read_file(notes), "my notes");
    ASSERT_TRUE(record.Write(record_file(), folder.path(), folder.path()));
    EXPECT_EQ(read_file(documents + L"\\mine.txt"), "mine");
    EXPECT_EQ(read_file(notes), "my notes");
}

// An empty shortcut folder still writes "Shortcut Path : " with its trailing space. The dashed
// line has one dash per character of that shortcut line: 16 here, and 33 for "Shortcut Path :
// C:\Menu\Plankwise" in the worked example.
TEST_F(Record, AnEmptyShortcutFolderAndAnUpdateHeader) {
    InstallRecord record;
    record.previousLabel = L"Plankwise 6.05";
    ASSERT_TRUE(record.Write(record_file(), L"C:\\P", L""));
    const std::string bytes = read_file(record_file());
    const std::string expected =
        utf16_file(L"// Uninstall Log File v1\r\n"
                   L"// ############ WARNING: Do not delete or modify "
                   L"this file. ############\r\n"
                   L"// Install Plankwise 6.07 -- Update (Plankwise 6.05)\r\n"
                   L"// Install Path : C:\\P\r\n"
                   L"// Shortcut Path : \r\n"
                   L"// ----------------\r\n");
    EXPECT_EQ(bytes, expected);
    ::SetFileAttributesW(record_file().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// 10001 entries take the numbers from 0000 to 10000. Once four digits are too few, the number
// widens rather than being cut.
TEST_F(Record, EntryNumbersWidenPastFourDigits) {
    InstallRecord record;
    for (int i = 0; i < 10001; ++i) {
        record.AddRegistrationRun();
        record.CommitLast(true);
    }
    ASSERT_TRUE(record.Write(record_file(), L"", L""));
    const auto lines = entry_lines();
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines[9999].substr(0, 5), L"9999:");
    EXPECT_EQ(lines[10000].substr(0, 6), L"10000:");
    // The file is written in blocks: no line is cut or joined where one ends.
    const std::wstring rest = lines[0].substr(4);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        wchar_t number[16] = {};
        // %04u pads 7 to 0007 and leaves 10000 as it is, matching the record's own numbering.
        swprintf(number, 16, L"%04u", static_cast<unsigned>(i));
        ASSERT_EQ(lines[i], number + rest) << "line " << i;
    }
    ::SetFileAttributesW(record_file().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A global locale that groups digits ("1.000") must not reach the record's numbers.
struct GroupingPunctuation : std::numpunct<wchar_t> {
    // A nonzero refs argument means no locale deletes this facet, which matters because the test
    // uses a static object.
    GroupingPunctuation() : std::numpunct<wchar_t>(1) {}
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};

// A file reached through its 8.3 short name must count as the file this run adds under its long
// name.
TEST_F(Record, TheMergeKnowsAFileUnderItsShortName) {
    const std::wstring long_name = folder / L"A long file name.dll";
    write_file(long_name, "x");
    wchar_t short_name[MAX_PATH] = {};
    ::GetShortPathNameW(long_name.c_str(), short_name, MAX_PATH);
    // The test needs a filesystem that actually produces a distinct short name.
    ASSERT_NE(std::wstring(short_name), L"");
    ASSERT_NE(std::wstring(short_name), long_name);
    InstallRecord record;
    record.earlierEntries.push_back({RecordEntryKind::File, short_name, {}, true, 0, {}});
    // gone.dll has no file and matches nothing, so it is kept and written ahead of the new entry.
    record.earlierEntries.push_back({RecordEntryKind::File, folder / L"gone.dll", {}, true, 0, {}});
    record.AddFile(long_name, 0, false);
    write_file(long_name, "new");
    record.CommitLast(true);
    ASSERT_TRUE(record.Write(record_file(), L"", L""));
    const auto lines = entry_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(L"gone.dll"));
    EXPECT_TRUE(lines[1].ends_with(L"A long file name.dll"));
    ::SetFileAttributesW(record_file().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// 1001 entries make the last index 1000, which a grouping locale would print as "1.000".
TEST_F(Record, NumbersStayUngroupedUnderAGroupingGlobalLocale) {
    static GroupingPunctuation grouping;
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), &grouping));
    InstallRecord record;
    for (int i = 0; i < 1001; ++i) {
        record.AddRegistrationRun();
        record.CommitLast(true);
    }
    const bool written = record.Write(record_file(), L"", L"");
    InstallRecord read;
    read.Load(record_file().c_str());
    // The locale is restored before any ASSERT can return early and leave it set for later tests.
    std::locale::global(previous);
    ASSERT_TRUE(written);
    const auto lines = entry_lines();
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines[1000].substr(0, 5), L"1000:");
    EXPECT_EQ(read.earlierEntries.size(), 1001u);
    ::SetFileAttributesW(record_file().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Record, AFileThatCannotBeBackedUpIsReportedAndRollbackKeepsTheOnlyCopy) {
    // Both cases run: a move (copy false, tag 0) and a copy (copy true, tag 3).
    for (const bool copy : {false, true}) {
        const std::wstring path = folder / (copy ? L"kept.ini" : L"replaced.dll");
        write_file(path, "the user's own");
        InstallRecord record;
        {
            // Another holder without sharing: neither a move nor a copy gets through.
            vt::unique_file held(
                ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held);
            // The held handle makes AddFile report the sharing violation instead of going on. The
            // inner scope closes the handle before the rollback.
            EXPECT_EQ(record.AddFile(path, copy ? 3 : 0, copy),
                      static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        // No backup was made, so rollback has nothing to restore and must not delete the only
        // copy.
        EXPECT_TRUE(record.currentEntries.back().backupPath.empty());
        record.CommitLast(false);
        record.Rollback();
        EXPECT_EQ(read_file(path), "the user's own") << (copy ? "copy" : "move");
    }
}

TEST_F(Record, AFolderWhereAFileShouldGoIsNeverMovedAway) {
    const std::wstring path = folder / L"Data";
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
    write_file(path + L"\\inside.txt", "mine");
    InstallRecord record;
    // A folder in a file's place gives 0 and stays where it is.
    EXPECT_EQ(record.AddFile(path, 0, false), 0u);
    EXPECT_TRUE(vt::test::folder_exists(path));
    record.CommitLast(false);
    record.Rollback();
    EXPECT_EQ(read_file(path + L"\\inside.txt"), "mine");
}

TEST_F(Record, ARecordThatCannotBeCreatedStillDropsEveryBackup) {
    write_file(folder / L"old.txt", "old");
    InstallRecord record;
    // With the copy flag set, AddFile leaves a backup file whose path the entry keeps.
    record.AddFile(folder / L"old.txt", 0, true);
    const std::wstring backup = record.currentEntries.back().backupPath;
    ASSERT_FALSE(backup.empty());
    EXPECT_TRUE(vt::test::file_exists(backup));
    // The parent folders are missing, so Write fails. The backup is deleted all the same, even
    // though this entry was never committed.
    EXPECT_FALSE(record.Write(folder / L"missing\\sub\\Uninstall.ulog", L"", L""));
    EXPECT_FALSE(vt::test::file_exists(backup));
}

TEST_F(Record, CommitLastClosesOnlyTheOpenEntryOnce) {
    InstallRecord record;
    // With no entry open, CommitLast adds nothing.
    record.CommitLast(true, L"nothing open");
    EXPECT_TRUE(record.currentEntries.empty());
    record.AddRegistrationRun();
    record.CommitLast(true, L"first");
    // A second commit of an already closed entry changes neither its success flag nor its text.
    record.CommitLast(false, L"second");
    EXPECT_TRUE(record.currentEntries.back().succeeded);
    EXPECT_EQ(record.currentEntries.back().path, L"first");
    EXPECT_FALSE(record.entryOpen);
}

TEST_F(Record, AFolderChainRecordsOnlyTheFoldersItCreates) {
    InstallRecord record;
    // The scratch folder already exists, so no entry is recorded.
    record.AddFolderChain(folder.path());
    EXPECT_TRUE(record.currentEntries.empty());
    // Only A and A\B are created, and they are recorded parent first.
    record.AddFolderChain(folder / L"A\\B");
    ASSERT_EQ(record.currentEntries.size(), 2u);
    EXPECT_EQ(record.currentEntries.front().path, folder / L"A");
    EXPECT_EQ(record.currentEntries.back().path, folder / L"A\\B");
    EXPECT_TRUE(vt::test::folder_exists(folder / L"A\\B"));
    // A path too long for the shell's buffers is not cut: nothing is created.
    InstallRecord long_path;
    // A 300-character name component.
    long_path.AddFolderChain(folder / (std::wstring(300, L'x') + L"\\y"));
    EXPECT_TRUE(long_path.currentEntries.empty());
}

TEST_F(Record, RollbackPutsTheMachineBackAsItWas) {
    write_file(folder / L"replaced.dll", "old content");
    ::SetFileAttributesW((folder / L"replaced.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    InstallRecord record;
    record.AddFile(folder / L"replaced.dll", 0, false);
    EXPECT_FALSE(vt::test::file_exists(folder / L"replaced.dll")); // moved out of the way
    write_file(folder / L"replaced.dll", "new content");
    record.CommitLast(true);
    // The file's missing folders New and New\Deeper are created here, so rollback must remove
    // both.
    record.AddFile(folder / L"New\\Deeper\\new.dll", 0, false);
    write_file(folder / L"New\\Deeper\\new.dll", "x");
    record.CommitLast(true);
    // Kept\mine.dll is committed but never written. After a foreign file lands in Kept, rollback
    // leaves the folder because it is not empty.
    record.AddFile(folder / L"Kept\\mine.dll", 0, false);
    record.CommitLast(true);
    write_file(folder / L"Kept\\someone-else.txt", "not ours");

    record.Rollback();
    // Rollback also empties the list of this run's entries.
    EXPECT_TRUE(record.currentEntries.empty());
    EXPECT_EQ(read_file(folder / L"replaced.dll"), "old content");
    EXPECT_EQ(::GetFileAttributesW((folder / L"replaced.dll").c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(vt::test::folder_exists(folder / L"New"));
    EXPECT_TRUE(vt::test::file_exists(folder / L"Kept\\someone-else.txt"));
}

// The DirectX entry's text names no file: undoing it removes nothing, not even a
// file that its text happens to name in the current folder.
TEST_F(Record, RollbackOfTheRuntimeSetupRemovesNothing) {
    const std::wstring name = L"Mise \u00E0 jour de DirectX";
    write_file(folder / name, "x");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    // The text is made a working-directory-relative name of a real file, so any removal by that
    // name would hit it.
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
    InstallRecord record;
    record.AddRuntimeUpdate();
    record.CommitLast(true, (name + L"...").c_str());
    // The test expects Rollback's returned collection to be empty here.
    EXPECT_TRUE(record.Rollback().empty());
    ::SetCurrentDirectoryW(previous);
    EXPECT_TRUE(vt::test::file_exists(folder / name));
}

TEST_F(Record, RollbackPutsAnEarlierShortcutBack) {
    write_file(folder / L"Plankwise 6.05.lnk", "shortcut");
    InstallRecord record;
    record.earlierEntries.push_back(
        {RecordEntryKind::MenuShortcut, folder / L"Plankwise 6.05.lnk", {}, true, -1, {}});
    record.AddShortcut(0, folder.path());
    // AddShortcut moves the earlier shortcut file out of the way before the new one is made.
    EXPECT_FALSE(vt::test::file_exists(folder / L"Plankwise 6.05.lnk"));
    record.CommitLast(true, (folder / L"Plankwise 6.07.lnk").c_str());
    write_file(folder / L"Plankwise 6.07.lnk", "new");
    record.Rollback();
    EXPECT_EQ(read_file(folder / L"Plankwise 6.05.lnk"), "shortcut");
    EXPECT_FALSE(vt::test::file_exists(folder / L"Plankwise 6.07.lnk"));
}

// The uninstall key lives in HKLM: ctest runs these alone (resource lock).
class UninstallKey : public ::testing::Test {
protected:
    // Deletes the key and everything under it, and restores the default key restorer so that no
    // later test calls the callback.
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, vt::product::UninstallKey);
        vt::details::SetKeyRestorer(nullptr);
    }
};

TEST_F(UninstallKey, ANewKeyIsDeletedWithItsSubtree) {
    InstallRecord record;
    // A null handle means the key did not exist before, so rollback is expected to delete it.
    record.AddUninstallKey(nullptr);
    {
        // The scope closes the subkey handle before the rollback deletes the tree.
        const auto key =
            vt::CreateKey(HKEY_LOCAL_MACHINE, std::wstring(vt::product::UninstallKey) + L"\\Sub");
    }
    record.CommitLast(true);
    record.Rollback();
    EXPECT_FALSE(vt::OpenKey(HKEY_LOCAL_MACHINE, vt::product::UninstallKey));
}

// Set by the callback so the test can compare it with the entry's backup path.
std::wstring restored_from;
void remember_restore(HKEY, const std::wstring& file) {
    restored_from = file;
    // What the restore would find: the saved key.
    EXPECT_TRUE(vt::test::file_exists(file));
}

// Wine's RegRestoreKeyW reports success without restoring: the restore of an
// existing key is checked through the restorer seam.
TEST_F(UninstallKey, AnExistingKeyIsSavedAndRestoredThroughSeam) {
    const auto existing = vt::CreateKey(HKEY_LOCAL_MACHINE, vt::product::UninstallKey);
    ::RegSetValueExW(existing.get(), L"DisplayName", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(L"Plankwise 6.05"), 30);
    InstallRecord record;
    // Passing the existing key makes AddUninstallKey save it to a backup file.
    record.AddUninstallKey(existing.get());
    const std::wstring backup = record.currentEntries.back().backupPath;
    ASSERT_FALSE(backup.empty()) << "RegSaveKeyW failed";
    EXPECT_TRUE(vt::test::file_exists(backup));
    record.CommitLast(true);
    vt::details::SetKeyRestorer(&remember_restore);
    record.Rollback();
    // Rollback hands the saved file to the restorer instead of deleting the key.
    EXPECT_EQ(restored_from, backup);
    EXPECT_FALSE(vt::test::file_exists(backup));
    EXPECT_TRUE(vt::OpenKey(HKEY_LOCAL_MACHINE, vt::product::UninstallKey)); // not deleted
}

// Paths that name no file are the same when they are equal once made absolute and
// normalised, ignoring case; the later entry stays.
TEST_F(Record, TheMergeTakesNormalisedPathsIgnoringCaseForTheSame) {
    InstallRecord record;
    // The first two paths name no file and differ only in case and in the . and .. steps.
    for (const wchar_t* path :
         {L"C:\\nowhere\\A.DLL", L"c:\\Nowhere\\.\\sub\\..\\a.dll", L"C:\\nowhere\\b.dll"}) {
        record.earlierEntries.push_back({RecordEntryKind::File, path, {}, true, 0, {}});
    }
    ASSERT_TRUE(record.Write(record_file(), L"", L""));
    // Only the later of the two equal paths remains, spelled as it was given, and numbering
    // restarts from 0000 after the drop.
    EXPECT_EQ(entry_lines(),
              (std::vector<std::wstring>{L"0000:0100:1 -- c:\\Nowhere\\.\\sub\\..\\a.dll",
                                         L"0001:0100:1 -- C:\\nowhere\\b.dll"}));
    ::SetFileAttributesW(record_file().c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
