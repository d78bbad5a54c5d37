// A failed extraction leaves the machine exactly as it was: on a new
// installation and on an update over an earlier one whose files it replaced.
#include "install_page_fixture.h"
#include "machine_snapshot.h"
#include "process.h"
#include "small_product.h"

#include "support/product_constants.h"

namespace vt::test {
namespace {

// Fixture for runs that fail part-way. Each test snapshots the machine before a run and expects an
// empty difference afterwards.
class FailedExtraction : public InstallPageTest {
protected:
    // Covers the places a run writes to: the scratch folder (which holds the install folder), the
    // shared data folder, the samples and desktop folders, and two machine registry keys.
    [[nodiscard]] MachineSnapshot Machine() const {
        return MachineSnapshot()
            .Folder(scratch.path())
            .Folder(CommonDataFolder() + L"\\Vantorel")
            .Folder(SamplesFolder())
            .Folder(DesktopFolder())
            .Key(HKEY_LOCAL_MACHINE, product::UninstallKey)
            .Key(HKEY_LOCAL_MACHINE, product::MakerKey)
            .Take();
    }

    // The transcript's last line and the status line after a failed run.
    void ExpectFailure(const std::wstring& last_line_start, const std::wstring& code) {
        // The log must end in "Failed\r\n", which is 8 characters, so the size check keeps the
        // substr below in range.
        const std::wstring log = Log();
        ASSERT_GE(log.size(), 8u);
        EXPECT_EQ(log.substr(log.size() - 8), L"Failed\r\n") << log;
        // Searching back from size-3 skips the closing "\r\n" and finds the break before the last
        // line. For "A\r\nB...Failed\r\n" (size 15) it finds position 1, so the line starts at 3,
        // on 'B'.
        const auto line_start = log.rfind(L"\r\n", log.size() - 3) + 2;
        EXPECT_EQ(log.substr(line_start, last_line_start.size()), last_line_start) << log;
        // The code is embedded as given, e.g. "4" or "1:00000020".
        EXPECT_EQ(Status(), L"Installation failed (Error Code " + code + L").");
    }
};

// The archive is taken by value, so the caller's intact copy stays reusable. XOR with 0x55 always
// changes the byte.
std::string damaged(std::string archive, std::size_t at) {
    archive[at] = static_cast<char>(archive[at] ^ 0x55);
    return archive;
}

TEST_F(FailedExtraction, ADamagedPayloadFailsItsVerificationAndTouchesNothing) {
    const MachineSnapshot before = Machine();
    const std::string archive = SmallProduct().compressed();
    // The middle byte is corrupted. The run fails while preparing, with code 4, before any file is
    // placed, so the record stays empty.
    UsePayload(damaged(archive, archive.size() / 2));
    EXPECT_FALSE(page->RunInstallation());
    ExpectFailure(L"Preparing Installation...", L"4");
    EXPECT_EQ(Machine().DifferencesFrom(before), L"");
    EXPECT_TRUE(session.installRecord.currentEntries.empty());
}

// With a newer version installed the wizard offers no Install; the run itself
// refuses all the same, before it touches anything.
TEST_F(FailedExtraction, ARunOverANewerVersionIsRefusedAndTouchesNothing) {
    const MachineSnapshot before = Machine();
    // Only the machine and the record are checked here, not the transcript.
    session.existingInstall = ExistingInstall::NewerVersion;
    UsePayload(SmallProduct().compressed());
    EXPECT_FALSE(page->RunInstallation());
    EXPECT_EQ(Machine().DifferencesFrom(before), L"");
    EXPECT_TRUE(session.installRecord.currentEntries.empty());
}

TEST_F(FailedExtraction, ACrcMismatchRollsBackTheFilesAlreadyPlaced) {
    const MachineSnapshot before = Machine();
    ArchiveBuilder archive = SmallProduct();
    // The added file's stated checksum does not fit its content. The run therefore fails on
    // copying it, after the other files were already placed, and the snapshot shows them gone.
    archive.add({L"Last.dat", L"<InstallPath>\\Data", 0, pattern(5000, 9), 0x12345678u});
    UsePayload(archive.compressed());
    EXPECT_FALSE(page->RunInstallation());
    ExpectFailure(L"Copying File  \"" + session.installFolder + L"\\Data\\Last.dat\"...", L"3");
    EXPECT_EQ(Machine().DifferencesFrom(before), L"");
    // The run's work folder is removed as well.
    EXPECT_FALSE(folder_exists(session.workFolder));
}

TEST_F(FailedExtraction, AnUpdateThatFailsBringsBackTheEarlierInstallation) {
    // A successful first installation; its snapshot is the baseline for the failed update.
    UsePayload(SmallProduct("first").compressed());
    ASSERT_TRUE(page->RunInstallation());
    const MachineSnapshot installed = Machine();

    // The next installer: the earlier record loaded, files replaced, then a failure.
    InstallRecord earlier;
    // The first run's record is loaded, as a later installer would before an update.
    earlier.Load((session.installFolder + L"\\Uninstall.ulog").c_str());
    session.installRecord = earlier;
    session.existingInstall = ExistingInstall::SameVersion;
    ArchiveBuilder update = SmallProduct("second, longer");
    update.add({L"Last.dat", L"<InstallPath>\\Data", 0, pattern(5000, 9), 0x12345678u});
    UsePayload(update.compressed());
    EXPECT_FALSE(page->RunInstallation());
    ExpectFailure(L"Copying File  \"" + session.installFolder + L"\\Data\\Last.dat\"...", L"3");
    EXPECT_EQ(Machine().DifferencesFrom(installed), L"");
}

// A helper process holds a file the second run must replace.
TEST_F(FailedExtraction, ATargetHeldOpenByAnotherProcessFailsWithItsSystemError) {
    UsePayload(SmallProduct("first").compressed());
    ASSERT_TRUE(page->RunInstallation());
    // The next installer's session.
    session.installRecord = InstallRecord();
    session.installRecord.Load((session.installFolder + L"\\Uninstall.ulog").c_str());
    session.existingInstall = ExistingInstall::SameVersion;
    const MachineSnapshot installed = Machine();

    const std::wstring held = session.installFolder + L"\\Data\\Tables.dat";
    // The process ID keeps the name apart from other test processes. The event is manual-reset and
    // starts unsignalled; the wait below relies on the helper signalling it.
    const std::wstring event_name = L"EngineTests-held-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    {
        RunningProcess holder(own_folder() + L"\\hold_file.exe", {held, L"60000", event_name});
        // Fails the test if the helper has not signalled within 20 seconds.
        ASSERT_EQ(::WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
        UsePayload(SmallProduct("second").compressed());
        EXPECT_FALSE(page->RunInstallation());
        ExpectFailure(L"Copying File  \"" + held + L"\"...", L"1:00000020");
    }
    ::CloseHandle(ready);
    // Taken after holder has left scope.
    EXPECT_EQ(Machine().DifferencesFrom(installed), L"");
}

// A damaged run, then an intact one on the same page.
TEST_F(FailedExtraction, ASecondPressStartsBelowTheFirstTranscriptAndSucceeds) {
    const std::string archive = SmallProduct().compressed();
    UsePayload(damaged(archive, archive.size() / 2));
    EXPECT_FALSE(page->RunInstallation());
    const std::wstring first = Log();
    UsePayload(archive);
    EXPECT_TRUE(page->RunInstallation());
    const std::wstring log = Log();
    // The second transcript is appended; the first stays as a prefix.
    ASSERT_EQ(log.substr(0, first.size()), first);
    const std::wstring second = log.substr(first.size());
    // The appended part starts with '-' characters up to its first line break.
    EXPECT_EQ(second.find_first_not_of(L'-'), second.find(L"\r\n"));
    EXPECT_NE(second.find(L"\r\nPreparing Installation...OK\r\n"), std::wstring::npos) << second;
    // The status returns to the success prompt.
    EXPECT_EQ(Status(), L"Click on 'Next' to continue.");
}

} // namespace
} // namespace vt::test
