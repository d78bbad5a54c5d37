// The payload tool as the build pipeline and support staff use it: a real process.
#include "archive_builder.h"
#include "payload/crc32.h"
#include "payload/resource_stream.h"
#include "process.h"
#include "scratch_folder.h"
#include "support/resource.h"
#include "support/unique_handle.h"

#include "resource_set.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <iterator>
#include <sstream>

namespace {

using vt::test::read_file;
using vt::test::run_process;
using vt::test::write_file;

// Path of the tool built beside the tests: up one folder from this test program's folder, then
// tools\payload. Every test below starts the real executable as its own process.
std::wstring tool() {
    return vt::test::own_folder() + L"\\..\\tools\\payload\\payload.exe";
}

// Exit codes seen in these tests: 0 on success, 1 when an archive or file is damaged, absent or
// lacks a payload, 2 on wrong arguments or a bad manifest.
vt::test::ProcessResult payload(std::vector<std::wstring> args) {
    return run_process(tool(), args);
}

// Splits the tool's output into lines so that CRLF and LF output compare alike; empty text gives
// no lines, and a last line without a newline is still kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline leaves the '\r' of a CRLF ending on the line, so it is dropped here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Each test gets its own scratch folder with three source files and a manifest naming them, so
// tests never share archives.
class PayloadTool : public ::testing::Test {
protected:
    void SetUp() override {
        ::CreateDirectoryW((folder / L"files").c_str(), nullptr);
        // The same pattern(50000) is generated again in the tests to compare extracted bytes and
        // the listed checksum.
        write_file(folder / L"files\\Plankwise.exe", vt::test::pattern(50000));
        write_file(folder / L"files\\de.dll", "deutsch");
        // A zero-length file, whose listed checksum must be 00000000.
        write_file(folder / L"files\\empty.dat", "");
        // Fields are tab-separated: a number, a target folder token and a source path relative to
        // the manifest. The byte-order mark, the comment line, the CRLF ending, the blank line and
        // both slash kinds must all be accepted; three entries result.
        write_file(folder / L"manifest.txt", "\xEF\xBB\xBF# the product\n"
                                             "1\t<InstallPath>\tfiles/Plankwise.exe\r\n"
                                             "\n"
                                             "0\t<InstallPath>\\Lang\tfiles\\de.dll\n"
                                             "5\t<Temporary>\tfiles/empty.dat\n");
    }
    std::wstring manifest() const { return folder / L"manifest.txt"; }
    std::wstring archive() const { return folder / L"out.bz2"; }

    // Joined with the / operator into the paths above.
    vt::test::ScratchFolder folder;
};

TEST_F(PayloadTool, PacksAManifestThatListShowsEntryByEntry) {
    const auto packed = payload({L"pack", manifest(), archive()});
    ASSERT_EQ(packed.exit_code, 0u) << packed.errors;
    // "BZh9" is the bzip2 header with block size 9, which a pack without --level writes.
    EXPECT_EQ(read_file(archive()).substr(0, 4), "BZh9");

    const auto listed = payload({L"list", archive()});
    ASSERT_EQ(listed.exit_code, 0u) << listed.errors;
    const auto lines = lines_of(listed.output);
    // Only the three entries are listed; the comment and blank lines add none.
    ASSERT_EQ(lines.size(), 3u);
    const std::string data = vt::test::pattern(50000);
    char crc[16];
    // The tool prints the checksum as eight lowercase hex digits, e.g. 0000abcd.
    snprintf(crc, sizeof crc, "%08x", vt::crc32_of(data.data(), data.size()));
    // A listed line is: number, size, checksum, target folder, name.
    EXPECT_TRUE(lines[0].starts_with(std::string("1\t50000\t") + crc + "\t<InstallPath>\t"));
    EXPECT_TRUE(lines[0].ends_with("\t<InstallPath>\tPlankwise.exe"))
        << "the name alone: " << lines[0];
    EXPECT_TRUE(lines[1].starts_with("0\t7\t"));
    EXPECT_NE(lines[1].find("\t<InstallPath>\\Lang\t"), std::string::npos);
    // The empty file: size 0 and checksum 00000000.
    EXPECT_TRUE(lines[2].starts_with("5\t0\t00000000\t<Temporary>\t"));
}

TEST_F(PayloadTool, LevelOneStillPacksASoundArchive) {
    ASSERT_EQ(payload({L"pack", manifest(), archive(), L"--level", L"1"}).exit_code, 0u);
    // --level 1 writes block size 1 into the header; 10 is outside the accepted levels and counts
    // as wrong use.
    EXPECT_EQ(read_file(archive()).substr(0, 4), "BZh1");
    EXPECT_EQ(payload({L"verify", archive()}).exit_code, 0u);
    EXPECT_EQ(payload({L"pack", manifest(), archive(), L"--level", L"10"}).exit_code, 2u);
}

// Nothing of the folder the files lie in, nor of their times, reaches the archive.
TEST_F(PayloadTool, TheSameFilesPackToTheSameBytesFromAnotherFolder) {
    ASSERT_EQ(payload({L"pack", manifest(), archive()}).exit_code, 0u);
    vt::test::ScratchFolder other;
    ::CreateDirectoryW((other / L"files").c_str(), nullptr);
    for (const wchar_t* name :
         {L"manifest.txt", L"files\\Plankwise.exe", L"files\\de.dll", L"files\\empty.dat"}) {
        write_file(other / name, read_file(folder / name));
        const vt::unique_file file(::CreateFileW((other / name).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
        // Every copy gets the same old times for creation, access and writing, so any time stored
        // in the archive would change its bytes.
        const FILETIME long_ago{0x10000000u, 0x01c00000u}; // in 2000
        ASSERT_TRUE(::SetFileTime(file.get(), &long_ago, &long_ago, &long_ago));
    }
    ASSERT_EQ(payload({L"pack", other / L"manifest.txt", other / L"out.bz2"}).exit_code, 0u);
    // Compared with == inside EXPECT_TRUE so a failure does not print both binary archives.
    EXPECT_TRUE(read_file(other / L"out.bz2") == read_file(archive()));
}

TEST_F(PayloadTool, AMalformedLineIsNamedAndNoArchiveIsWritten) {
    write_file(folder / L"bad.txt",
               "1\t<InstallPath>\tfiles/de.dll\n9\t<InstallPath>\tfiles/de.dll\n");
    const auto result = payload({L"pack", folder / L"bad.txt", archive()});
    EXPECT_EQ(result.exit_code, 2u);
    // Errors name the manifest and its 1-based line, as "bad.txt:2:".
    EXPECT_NE(result.errors.find("bad.txt:2:"), std::string::npos) << result.errors;
    EXPECT_FALSE(vt::test::file_exists(archive()));

    // A line with two fields instead of three is malformed as well.
    write_file(folder / L"two.txt", "1\tfiles/de.dll\n");
    EXPECT_EQ(payload({L"pack", folder / L"two.txt", archive()}).exit_code, 2u);
}

TEST_F(PayloadTool, AMissingFileIsNamedWithItsLine) {
    write_file(folder / L"missing.txt", "# header\n0\t<InstallPath>\tfiles/nothing.dll\n");
    const auto result = payload({L"pack", folder / L"missing.txt", archive()});
    EXPECT_EQ(result.exit_code, 2u);
    EXPECT_NE(result.errors.find("missing.txt:2: no such file"), std::string::npos)
        << result.errors;
    EXPECT_FALSE(vt::test::file_exists(archive()));
}

TEST_F(PayloadTool, VerifyFindsDamagedStreamsAndWrongChecksums) {
    ASSERT_EQ(payload({L"pack", manifest(), archive()}).exit_code, 0u);
    EXPECT_EQ(payload({L"verify", archive()}).exit_code, 0u);

    std::string damaged = read_file(archive());
    // Flipping the lowest bit of the middle byte damages the compressed stream; verify exits 1
    // rather than 2.
    damaged[damaged.size() / 2] ^= 0x01;
    write_file(folder / L"damaged.bz2", damaged);
    EXPECT_EQ(payload({L"verify", folder / L"damaged.bz2"}).exit_code, 1u);

    vt::test::ArchiveBuilder forged;
    // An entry whose stored checksum does not match its data "data".
    forged.add({L"wrong.bin", L"<InstallPath>", 0, "data", 0xDEADBEEFu});
    write_file(folder / L"forged.bz2", forged.compressed());
    const auto result = payload({L"verify", folder / L"forged.bz2"});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.errors.find("invalid checksum"), std::string::npos) << result.errors;
}

TEST_F(PayloadTool, ExtractsIntoTheGivenFolders) {
    ASSERT_EQ(payload({L"pack", manifest(), archive()}).exit_code, 0u);
    const auto result =
        payload({L"extract", archive(), folder / L"install", L"--temp", folder / L"temp"});
    ASSERT_EQ(result.exit_code, 0u) << result.errors;
    // <InstallPath> maps to the install folder and <InstallPath>\Lang to its subfolder, with only
    // the file name kept.
    EXPECT_EQ(read_file(folder / L"install\\Plankwise.exe"), vt::test::pattern(50000));
    EXPECT_EQ(read_file(folder / L"install\\Lang\\de.dll"), "deutsch");
    EXPECT_TRUE(vt::test::file_exists(folder / L"temp\\empty.dat"));
}

TEST_F(PayloadTool, AFailedExtractionShowsTheCodeAsTheInstallerDoes) {
    vt::test::ArchiveBuilder forged;
    // ok.bin extracts first; wrong.bin then fails on its checksum, and the message names the code
    // and the file's target path.
    forged.add(L"ok.bin", "fine").add({L"wrong.bin", L"<InstallPath>", 0, "data", 0xDEADBEEFu});
    write_file(folder / L"forged.bz2", forged.compressed());
    const auto result = payload({L"extract", folder / L"forged.bz2", folder / L"install"});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.errors.find("error 3 (invalid checksum): "), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("install\\wrong.bin"), std::string::npos) << result.errors;

    std::string damaged = forged.compressed();
    damaged[damaged.size() / 2] ^= 0x01;
    write_file(folder / L"damaged.bz2", damaged);
    const auto refused = payload({L"extract", folder / L"damaged.bz2", folder / L"other"});
    EXPECT_EQ(refused.exit_code, 1u);
    EXPECT_NE(refused.errors.find("error 4"), std::string::npos) << refused.errors;
    // A damaged stream fails with code 4 before anything is written: the target folder is never
    // created.
    EXPECT_FALSE(vt::test::folder_exists(folder / L"other"));
}

TEST_F(PayloadTool, ReadsThePayloadThatAnExecutableCarries) {
    // The test program carries the archive of tests/data/resource_manifest.txt.
    const auto listed = payload({L"list", vt::test::own_folder() + L"\\support_tests.exe"});
    ASSERT_EQ(listed.exit_code, 0u) << listed.errors;
    const auto lines = lines_of(listed.output);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("\thello.txt"));
    EXPECT_EQ(payload({L"verify", vt::test::own_folder() + L"\\support_tests.exe"}).exit_code, 0u);
}

TEST_F(PayloadTool, AnExecutableWithoutAPayloadIsNamedAsSuch) {
    // The tool's own resources are never read in its place.
    const auto listed = payload({L"list", vt::test::own_folder() + L"\\hold_file.exe"});
    EXPECT_EQ(listed.exit_code, 1u);
    EXPECT_NE(listed.errors.find("carries no payload"), std::string::npos) << listed.errors;
}

TEST_F(PayloadTool, ARelativeSamplesFolderIsANameOnTheAllUsersDesktop) {
    write_file(folder / L"samples.txt", "0\t<SamplePath>\tfiles/de.dll\n");
    ASSERT_EQ(payload({L"pack", folder / L"samples.txt", archive()}).exit_code, 0u);
    wchar_t desktop[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE);
    const std::wstring samples = std::wstring(desktop) + L"\\Payload Tool Test Samples";
    const auto result = payload(
        {L"extract", archive(), folder / L"install", L"--samples", L"Payload Tool Test Samples"});
    // The placed file is read and removed before the assertions, since a failed ASSERT returns
    // early and would leave the folder on the shared desktop.
    const std::string placed = read_file(samples + L"\\de.dll");
    ::DeleteFileW((samples + L"\\de.dll").c_str());
    ::RemoveDirectoryW(samples.c_str());
    ASSERT_EQ(result.exit_code, 0u) << result.errors;
    EXPECT_EQ(placed, "deutsch");
}

TEST_F(PayloadTool, AFileThatChangesWhileItIsPackedFailsThePacking) {
    // Every read of this file gives another text of the same length.
    write_file(folder / L"changing.txt", "0\t<InstallPath>\tZ:\\proc\\sys\\kernel\\random\\uuid\n");
    // Only a nonzero exit code and the message are required here.
    const auto packed = payload({L"pack", folder / L"changing.txt", archive()});
    EXPECT_NE(packed.exit_code, 0u);
    EXPECT_NE(packed.errors.find("changed while it was packed"), std::string::npos)
        << packed.errors;
}

TEST_F(PayloadTool, WrongUseExitsWithTwo) {
    // No arguments, an unknown command and a missing argument are wrong use (2); an absent archive
    // file is a failure (1).
    EXPECT_EQ(payload({}).exit_code, 2u);
    EXPECT_EQ(payload({L"unpack", archive()}).exit_code, 2u);
    EXPECT_EQ(payload({L"list"}).exit_code, 2u);
    EXPECT_EQ(payload({L"list", folder / L"absent.bz2"}).exit_code, 1u);
}

} // namespace

namespace {

TEST_F(PayloadTool, EmbedsAnArchiveIntoACopyOfAnExecutable) {
    ASSERT_EQ(payload({L"pack", manifest(), archive()}).exit_code, 0u);
    const std::wstring installer = vt::test::own_folder() + L"\\hold_file.exe"; // any program
    const std::wstring out = folder / L"Install.exe";
    // embed copies the given executable to out with the archive added as its payload; the source
    // stays unchanged.
    const auto embedded = payload({L"embed", installer, archive(), out});
    ASSERT_EQ(embedded.exit_code, 0u) << embedded.errors;
    const auto listed = payload({L"list", out});
    ASSERT_EQ(listed.exit_code, 0u) << listed.errors;
    EXPECT_EQ(lines_of(listed.output).size(), 3u);
    EXPECT_EQ(payload({L"verify", out}).exit_code, 0u);
    // The copy still runs.
    EXPECT_EQ(run_process(out, {}).exit_code, 2u); // hold_file's answer to no arguments

    // Embedding again replaces the payload.
    vt::test::ArchiveBuilder other;
    other.add(L"only.txt", "one");
    write_file(folder / L"other.bz2", other.compressed());
    ASSERT_EQ(payload({L"embed", out, folder / L"other.bz2", folder / L"Install2.exe"}).exit_code,
              0u);
    // The second embed leaves only the one entry of the new archive, not the three of the first.
    EXPECT_EQ(lines_of(payload({L"list", folder / L"Install2.exe"}).output).size(), 1u);
}

} // namespace

namespace {

// The payload resource as the system sees it in an executable on disk: its
// languages, and what the installer's own lookup (without a language) finds.
class CarriedPayload {
public:
    // Loaded as a data file and image resource, so its resources can be read without running any
    // of its code.
    explicit CarriedPayload(const std::wstring& executable)
        : module_(::LoadLibraryExW(executable.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}

    // The languages under which the payload resource, type 260 and name 134, is stored.
    [[nodiscard]] std::vector<WORD> languages() const {
        return vt::resources::LanguagesOf(module_.get(), MAKEINTRESOURCEW(260),
                                          MAKEINTRESOURCEW(134));
    }

    // The installer's stream over its payload, with this executable as its
    // resource module.
    [[nodiscard]] std::string found_by_the_installer() const {
        // The installer's lookup reads from the module set here; it is reset to nullptr afterwards
        // so later tests do not read this executable.
        vt::set_resource_module(module_.get());
        vt::imemstream stream = vt::open_payload_stream();
        vt::set_resource_module(nullptr);
        // The stream is read after the reset while this object still keeps the module loaded.
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    [[nodiscard]] HMODULE module() const noexcept { return module_.get(); }

private:
    // Frees the loaded module when the object goes.
    vt::unique_module module_;
};

std::wstring shipped_installer() {
    return vt::test::own_folder() + L"\\..\\app\\PlankwiseSetup.exe";
}

constexpr WORD neutral_default = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT); // 1024

TEST(ShippedInstaller, CarriesItsPayloadUnderLanguage1024Only) {
    EXPECT_EQ(CarriedPayload(shipped_installer()).languages(), std::vector<WORD>{neutral_default});
}

TEST_F(PayloadTool, EmbedReplacesThePayloadOfTheShippedInstallerForItsOwnLookup) {
    ASSERT_EQ(payload({L"pack", manifest(), archive()}).exit_code, 0u);
    const std::wstring out = folder / L"PlankwiseSetup.exe";
    const auto embedded = payload({L"embed", shipped_installer(), archive(), out});
    ASSERT_EQ(embedded.exit_code, 0u) << embedded.errors;
    const CarriedPayload carried(out);
    EXPECT_EQ(carried.languages(), std::vector<WORD>{neutral_default});
    // Its other resources stay: the manifest and the string table among them.
    EXPECT_NE(::FindResourceW(carried.module(), MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
    wchar_t title[32] = {};
    EXPECT_GT(::LoadStringW(carried.module(), 2000, title, 32), 0);
    EXPECT_STREQ(title, L"Installer");
    const std::string found = carried.found_by_the_installer();
    // The installer's own lookup must find exactly the new archive, not an older payload under
    // another language.
    EXPECT_TRUE(found == read_file(archive()))
        << "the installer finds " << found.size() << " bytes, not the new archive";
}

TEST_F(PayloadTool, EmbedReplacesPayloadsOfEveryLanguage) {
    // An executable carrying two older payloads, under language 0 and US English.
    const std::wstring older = folder / L"Older.exe";
    ASSERT_TRUE(
        ::CopyFileW((vt::test::own_folder() + L"\\hold_file.exe").c_str(), older.c_str(), FALSE));
    // FALSE keeps the resources already in the copy.
    HANDLE update = ::BeginUpdateResourceW(older.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    // sizeof includes each text's terminating null, which is stored as part of the resource.
    char neutral[] = "BZh9 older payload, language 0";
    char english[] = "BZh9 older payload, language 1033";
    ::UpdateResourceW(update, MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134),
                      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), neutral, sizeof neutral);
    ::UpdateResourceW(update, MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134),
                      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), english, sizeof english);
    // FALSE commits the two added payloads to the file.
    ASSERT_TRUE(::EndUpdateResourceW(update, FALSE));
    ASSERT_EQ(CarriedPayload(older).languages().size(), 2u);

    ASSERT_EQ(payload({L"pack", manifest(), archive()}).exit_code, 0u);
    const std::wstring out = folder / L"Newer.exe";
    const auto embedded = payload({L"embed", older, archive(), out});
    ASSERT_EQ(embedded.exit_code, 0u) << embedded.errors;
    const CarriedPayload carried(out);
    // Both older payloads, under language 0 and 1033, are gone; only the new one under 1024
    // remains.
    EXPECT_EQ(carried.languages(), std::vector<WORD>{neutral_default});
    const std::string found = carried.found_by_the_installer();
    EXPECT_TRUE(found == read_file(archive()))
        << "the installer finds " << found.size() << " bytes, not the new archive";
}

} // namespace
