// Faults during the installation run, real ones: damaged and truncated payloads,
// files held by another process, a folder where a file should go, a read-only
// drive, a full drive for the installation and one for the temporary folder. Each
// runs on a new installation and on an update over an earlier one, and each must
// leave the machine exactly as it was, with "Failed" and the failure's code.
#include "install_page_fixture.h"
#include "machine_snapshot.h"
#include "process.h"
#include "small_product.h"

#include "record/recovery.h"
#include "record/run_journal.h"
#include "support/product_constants.h"
#include "support/test_point.h"
#include "support/unique_handle.h"

#include <shlobj.h>

#include <functional>
#include <string_view>

namespace vt::test {
namespace {
// What the run's points do in this program (the shipped program's do nothing).
std::function<void(std::string_view)> on_test_point;
} // namespace
} // namespace vt::test

namespace vt {
void TestPoint(const char* name) {
    if (test::on_test_point) {
        test::on_test_point(name);
    }
}
} // namespace vt

namespace vt::test {
namespace {

enum class Situation { NewInstallation, Update };

std::string incompressible(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x9E3779B9u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

class FaultSuite : public InstallPageTest, public ::testing::WithParamInterface<Situation> {
protected:
    void TearDown() override {
        if (!previous_temp_.empty()) {
            ::SetEnvironmentVariableW(L"TMP", previous_temp_.c_str());
        }
        InstallPageTest::TearDown();
        for (const std::wstring& folder : extra_folders_) {
            RemoveTree(folder);
        }
    }

    [[nodiscard]] bool Update() const { return GetParam() == Situation::Update; }

    // The earlier installation of an update: the product installed into the
    // folder, then the next run set up as the next installer would set it up.
    void InstallEarlier(const std::wstring& folder) {
        session.installFolder = folder;
        UsePayload(SmallProduct("earlier").compressed());
        ASSERT_TRUE(page->RunInstallation()) << Log();
        InstallRecord earlier;
        earlier.Load((folder + L"\\Uninstall.ulog").c_str());
        ASSERT_FALSE(earlier.earlierEntries.empty());
        session.installRecord = earlier;
        session.existingInstall = ExistingInstall::SameVersion;
        session.installCompleted = false;
    }

    // For a new installation, the folder; for an update, the earlier one in it.
    void Prepare(const std::wstring& folder) {
        if (Update()) {
            InstallEarlier(folder);
        } else {
            session.installFolder = folder;
        }
    }

    // The installation of a loop's round gone before the next round. The product's
    // registration run has ended, but Wine may hold its program's image a moment
    // longer, and a folder that stays would make the next round an update.
    void RemoveRound() {
        RemoveInstallation();
        for (int attempt = 0; attempt < 200 && folder_exists(session.installFolder); ++attempt) {
            RemoveTree(session.installFolder);
            if (folder_exists(session.installFolder)) {
                ::Sleep(50);
            }
        }
        ASSERT_FALSE(folder_exists(session.installFolder)) << session.installFolder;
        session.installRecord = InstallRecord();
        session.installCompleted = false;
    }

    void UseTemporaryFolder(const std::wstring& folder) {
        wchar_t previous[MAX_PATH] = {};
        ::GetEnvironmentVariableW(L"TMP", previous, MAX_PATH);
        if (previous_temp_.empty()) {
            previous_temp_ = previous; // the test's own, put back at its end
        }
        ::SetEnvironmentVariableW(L"TMP", folder.c_str());
    }

    [[nodiscard]] MachineSnapshot Machine() const {
        return MachineSnapshot()
            .Folder(session.installFolder)
            .Folder(scratch.path())
            .Folder(CommonDataFolder() + L"\\Vantorel")
            .Folder(SamplesFolder())
            .Folder(DesktopFolder())
            .Folder(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vantorel")
            .ProductKeys()
            .Take();
    }

    // Runs the installation that must fail and checks what it left.
    void ExpectFailureLeavesNothing(const std::string& archive, const std::wstring& code) {
        const MachineSnapshot before = Machine();
        UsePayload(archive);
        EXPECT_FALSE(page->RunInstallation());
        const std::wstring log = Log();
        ASSERT_GE(log.size(), 8u);
        EXPECT_EQ(log.substr(log.size() - 8), L"Failed\r\n") << log;
        EXPECT_EQ(Status(), L"Installation failed (Error Code " + code + L").") << log;
        EXPECT_EQ(Machine().DifferencesFrom(before), L"");
        EXPECT_FALSE(folder_exists(session.workFolder)) << session.workFolder;
    }

    std::vector<std::wstring> extra_folders_;

private:
    std::wstring previous_temp_;
};

std::string flipped(std::string archive, std::size_t at) {
    archive[at] = static_cast<char>(archive[at] ^ 0x20);
    return archive;
}

TEST_P(FaultSuite, DamagedDataAtTheStartTheMiddleAndTheEnd) {
    Prepare(scratch / L"Plankwise 6");
    const std::string archive = SmallProduct("damaged").compressed();
    for (const std::size_t at : {std::size_t{12}, archive.size() / 2, archive.size() - 6}) {
        SCOPED_TRACE("byte " + std::to_string(at));
        ExpectFailureLeavesNothing(flipped(archive, at), L"4");
    }
}

TEST_P(FaultSuite, ATruncatedPayload) {
    Prepare(scratch / L"Plankwise 6");
    const std::string archive = SmallProduct("truncated").compressed();
    ExpectFailureLeavesNothing(archive.substr(0, archive.size() * 2 / 3), L"4");
}

TEST_P(FaultSuite, ACrcMismatch) {
    Prepare(scratch / L"Plankwise 6");
    ArchiveBuilder archive = SmallProduct("forged");
    archive.add({L"Last.dat", L"<InstallPath>\\Data", 0, pattern(5000, 9), 0x12345678u});
    ExpectFailureLeavesNothing(archive.compressed(), L"3");
}

// Another process holds a file that is to be replaced, without sharing: it
// cannot be backed up, so it is not written, and the run fails with the reason.
TEST_P(FaultSuite, ATargetHeldOpenByAnotherProcessIsNeitherBackedUpNorWritten) {
    Prepare(scratch / L"Plankwise 6");
    const std::wstring held = session.installFolder + L"\\Data\\Tables.dat";
    if (!Update()) {
        ::SHCreateDirectoryExW(nullptr, (session.installFolder + L"\\Data").c_str(), nullptr);
        write_file(held, "the user's own tables");
    }
    const std::wstring event = L"vt-fault-hold-" + std::to_wstring(::GetCurrentProcessId());
    const unique_kernel ready(::CreateEventW(nullptr, TRUE, FALSE, event.c_str()));
    RunningProcess holder(own_folder() + L"\\hold_file.exe", {held, L"120000", event});
    ASSERT_EQ(::WaitForSingleObject(ready.get(), 20000), WAIT_OBJECT_0);
    ExpectFailureLeavesNothing(SmallProduct("replacing").compressed(), L"1:00000020");
}

// The run's new file is held by another process while a failed run is undone:
// the original is never lost. It is back in its place, or kept as its copy and
// put back by the recovery at the next start, once the file is free.
TEST(HeldNewFile, TheOriginalStaysSafeAndIsBackAfterTheNextStart) {
    for (const bool delete_sharing : {false, true}) {
        SCOPED_TRACE(delete_sharing ? "held with delete sharing" : "held without sharing");
        const ScratchFolder scratch;
        const std::wstring program = scratch / L"Plankwise.exe";
        const std::wstring journal_file = scratch / L"run.journal";
        write_file(program, "the user's original");
        RunJournal journal;
        ASSERT_EQ(journal.Begin(journal_file, scratch / L"vantorel_{0}"), 0u);
        InstallRecord record;
        record.journal = &journal;
        ASSERT_EQ(record.AddFile(program, 1, false), 0u);
        record.CommitLast(true);
        write_file(program, "the run's new file");
        std::vector<RecordEntry> kept;
        {
            const std::wstring event = L"vt-held-new-" + std::to_wstring(::GetCurrentProcessId());
            const unique_kernel ready(::CreateEventW(nullptr, TRUE, FALSE, event.c_str()));
            std::vector<std::wstring> arguments{program, L"120000", event};
            if (delete_sharing) {
                arguments.emplace_back(L"delete");
            }
            RunningProcess holder(own_folder() + L"\\hold_file.exe", arguments);
            ASSERT_EQ(::WaitForSingleObject(ready.get(), 20000), WAIT_OBJECT_0);
            kept = record.Rollback();
            if (!delete_sharing) {
                EXPECT_EQ(kept.size(), 1u) << "a file held without sharing cannot be replaced";
            }
            if (kept.empty()) {
                EXPECT_EQ(read_file(program), "the user's original");
            } else {
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(read_file(kept.front().backupPath), "the user's original");
            }
            journal.End(kept);
        }
        const Recovery recovery = RecoverInterruptedRun(journal_file);
        EXPECT_EQ(recovery.found, !kept.empty());
        EXPECT_TRUE(recovery.kept.empty());
        EXPECT_EQ(read_file(program), "the user's original");
        EXPECT_FALSE(file_exists(journal_file));
        if (!kept.empty()) {
            EXPECT_FALSE(file_exists(kept.front().backupPath));
        }
    }
}

// During a failed update's rollback another process holds the run's new program:
// the transcript says where its original is kept, and the next start puts it back.
class HeldDuringRollback : public FaultSuite {};

TEST_P(HeldDuringRollback, TheTranscriptSaysWhereTheOriginalIsAndTheNextStartPutsItBack) {
    Prepare(scratch / L"Plankwise 6");
    const std::wstring program = session.installFolder + L"\\Plankwise.exe";
    const std::string original = read_file(program);
    const std::wstring event = L"vt-fault-hold-" + std::to_wstring(::GetCurrentProcessId());
    const unique_kernel ready(::CreateEventW(nullptr, TRUE, FALSE, event.c_str()));
    // The last file cannot be saved: the run fails and is undone...
    RunningProcess last(own_folder() + L"\\hold_file.exe",
                        {session.installFolder + L"\\Data\\Tables.dat", L"120000", event});
    ASSERT_EQ(::WaitForSingleObject(ready.get(), 20000), WAIT_OBJECT_0);
    ::ResetEvent(ready.get());
    // ...while the new program, placed first, is held from then on.
    std::unique_ptr<RunningProcess> holder;
    on_test_point = [&](std::string_view name) {
        if (!holder && name == "file placed") {
            holder = std::make_unique<RunningProcess>(
                own_folder() + L"\\hold_file.exe",
                std::vector<std::wstring>{program, L"120000", event});
            ::WaitForSingleObject(ready.get(), 20000);
        }
    };
    UsePayload(SmallProduct("replacing").compressed());
    EXPECT_FALSE(page->RunInstallation());
    on_test_point = nullptr;
    const std::wstring log = Log();
    EXPECT_NE(log.find(L"The original of " + QuotedPath(program) +
                       L" could not be put back; it is kept as "),
              std::wstring::npos)
        << log;

    holder.reset();
    const Recovery recovery = RecoverInterruptedRun(RunJournal::DefaultPath());
    EXPECT_TRUE(recovery.found);
    EXPECT_TRUE(recovery.kept.empty());
    EXPECT_EQ(read_file(program), original);
    EXPECT_FALSE(file_exists(RunJournal::DefaultPath()));
}

INSTANTIATE_TEST_SUITE_P(, HeldDuringRollback, ::testing::Values(Situation::Update),
                         [](const auto&) { return "Update"; });

TEST_P(FaultSuite, AFolderWhereAFileShouldGo) {
    Prepare(scratch / L"Plankwise 6");
    const std::wstring folder = session.installFolder + L"\\Readme.txt";
    if (Update()) {
        ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(::DeleteFileW(folder.c_str()));
    }
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr), ERROR_SUCCESS);
    write_file(folder + L"\\inside.txt", "the user's own");
    ExpectFailureLeavesNothing(SmallProduct("folder").compressed(), L"1:00000005");
}

// R: is a read-only drive: an empty folder for a new installation, an earlier
// installation's folder for an update.
TEST_P(FaultSuite, AReadOnlyTargetFolder) {
    if (Update()) {
        session.installFolder = L"R:\\Plankwise 6";
        session.existingInstall = ExistingInstall::SameVersion;
        session.installRecord.earlierEntries.push_back(
            {RecordEntryKind::File, L"R:\\Plankwise 6\\Readme.txt", {}, true, 0, {}});
    } else {
        session.installFolder = L"R:\\Locked";
    }
    ExpectFailureLeavesNothing(SmallProduct("read-only").compressed(), L"1:00000005");
}

// S: has 8 MiB: the product fits, its next version with a large file does not.
TEST_P(FaultSuite, TheInstallationDriveRunsFull) {
    Prepare(L"S:\\Plankwise 6");
    extra_folders_.push_back(L"S:\\Plankwise 6");
    ArchiveBuilder archive = SmallProduct("full");
    archive.add(L"Large.dat", incompressible(6u << 20), L"<InstallPath>\\Data");
    ExpectFailureLeavesNothing(archive.compressed(), L"1:00000070");
}

// T: is full: the temporary files of a new installation, and the backups of an
// update's replaced files, have no room there.
TEST_P(FaultSuite, TheTemporaryFolderIsOnAFullDrive) {
    Prepare(scratch / L"Plankwise 6");
    UseTemporaryFolder(L"T:\\");
    ArchiveBuilder archive = SmallProduct("no room for backups");
    archive.add(L"setup.tmp", incompressible(64u << 10), L"<Temporary>");
    ExpectFailureLeavesNothing(archive.compressed(), L"1:00000070");
}

// The verified payload is kept in a spool where the temporary files go. When
// there is no room for it, from its first byte (T: is full) or part of the way
// (S: has 8 MiB), the payload is decoded a second time: the run's transcript and
// files are those of a run whose spool had room.
TEST_F(FaultSuite, ASpoolWithoutRoomFallsBackToASecondDecode) {
    session.installFolder = scratch / L"Plankwise 6";
    ArchiveBuilder archive = SmallProduct("second decode");
    const std::string large = incompressible(10u << 20);
    archive.add(L"Large.dat", large, L"<InstallPath>\\Data");
    UsePayload(archive.compressed());
    std::wstring with_room;
    for (const wchar_t* temporary : {L"", L"T:\\", L"S:\\"}) {
        SCOPED_TRACE(temporary);
        if (*temporary != L'\0') {
            UseTemporaryFolder(temporary);
        }
        const std::size_t start = Log().size();
        EXPECT_TRUE(page->RunInstallation()) << Log() << Status();
        const std::wstring transcript = Log().substr(start);
        if (with_room.empty()) {
            with_room = transcript;
        } else {
            EXPECT_EQ(transcript, with_room);
        }
        EXPECT_TRUE(read_file(session.installFolder + L"\\Data\\Large.dat") == large);
        EXPECT_FALSE(folder_exists(session.workFolder)) << session.workFolder;
        RemoveRound();
    }
}

// The spool never takes the room that the run's temporary files need (S: has
// 8 MiB): one that could not be written whole goes at once, and one that leaves
// too little room beside it goes before any file is placed.
TEST_F(FaultSuite, TheSpoolLeavesTheTemporaryFilesTheirRoom) {
    session.installFolder = scratch / L"Plankwise 6";
    UseTemporaryFolder(L"S:\\");
    for (const std::size_t large : {std::size_t{10} << 20, std::size_t{2} << 20}) {
        SCOPED_TRACE(large);
        ArchiveBuilder archive = SmallProduct("room");
        archive.add(L"Large.dat", incompressible(large), L"<InstallPath>\\Data");
        archive.add({L"setup.tmp", L"<Temporary>", 5, incompressible(3u << 20), {}});
        UsePayload(archive.compressed());
        EXPECT_TRUE(page->RunInstallation()) << Log() << Status();
        EXPECT_FALSE(folder_exists(session.workFolder)) << session.workFolder;
        RemoveRound();
    }
}

// The spool lives from the verification to the end of the extraction; no other
// program can open it meanwhile, and it is gone after a run that failed and after
// one that succeeded.
TEST_F(FaultSuite, TheSpoolIsTheRunsAloneAndGoneAfterFailureAndSuccess) {
    session.installFolder = scratch / L"Plankwise 6";
    std::wstring spool;
    DWORD open_error = 0;
    on_test_point = [&](std::string_view name) {
        if (name == "file placed" && spool.empty()) {
            spool = session.workFolder + L"\\payload.spool";
            const unique_file other(::CreateFileW(
                spool.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, 0, nullptr));
            open_error = other ? 0 : ::GetLastError();
        }
    };
    ArchiveBuilder forged = SmallProduct("forged");
    forged.add({L"Last.dat", L"<InstallPath>\\Data", 0, pattern(5000, 9), 0x12345678u});
    ExpectFailureLeavesNothing(forged.compressed(), L"3");
    EXPECT_EQ(open_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(spool.empty() || file_exists(spool)) << spool;

    spool.clear();
    open_error = 0;
    UsePayload(SmallProduct("spooled").compressed());
    EXPECT_TRUE(page->RunInstallation()) << Log();
    on_test_point = nullptr;
    EXPECT_EQ(open_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(spool.empty() || file_exists(spool)) << spool;
    EXPECT_FALSE(folder_exists(session.workFolder)) << session.workFolder;
}

INSTANTIATE_TEST_SUITE_P(, FaultSuite,
                         ::testing::Values(Situation::NewInstallation, Situation::Update),
                         [](const ::testing::TestParamInfo<Situation>& info) {
                             return info.param == Situation::Update ? "Update" : "NewInstallation";
                         });

} // namespace
} // namespace vt::test
