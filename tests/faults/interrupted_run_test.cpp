// An installation ended without warning at points spread over the whole run (the
// test build of the installer ends itself there, as a killed or crashed process
// ends), then the shipped installer started again: it undoes the interrupted run
// and says so, and the machine is as it was before the run, with no backup or work
// folder left behind. A run ended after it was complete stays installed.
#include "wizard_fixture.h"

#include "framework/callback_boundary.h"
#include "installed_product.h"
#include "machine_snapshot.h"
#include "record/install_record.h"
#include "record/run_journal.h"
#include "support/product_constants.h"
#include "support/text_conversion.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace vt::test {
namespace {

constexpr DWORD killed_exit_code = 99;

std::wstring journal_file() {
    return RunJournal::DefaultPath();
}

std::wstring temporary_folder() {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    return folder;
}

// Backups and work folders of runs in the temporary folder.
std::vector<std::wstring> leftovers() {
    std::vector<std::wstring> found;
    for (const auto& item : std::filesystem::directory_iterator(temporary_folder())) {
        const std::wstring name = item.path().filename().wstring();
        if ((name.rfind(L"vt", 0) == 0 && item.path().extension() == L".tmp") ||
            name.rfind(L"vantorel_{", 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

bool program_running(const wchar_t* name) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found;
         more = ::Process32NextW(snapshot, &entry)) {
        found = ::lstrcmpiW(entry.szExeFile, name) == 0;
    }
    ::CloseHandle(snapshot);
    return found;
}

void write_bytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

void set_text(const wchar_t* key_name, const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

enum class Situation { NewInstallation, Update };

class InterruptedRun : public WizardTest, public ::testing::WithParamInterface<Situation> {
protected:
    void TearDown() override {
        WizardTest::TearDown();
        RemoveTree(earlier);
        RemoveTree(maker_folder);
        RemoveTree(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vantorel");
    }

    // The machine before the run: nothing of the product, or the 6.05 stand-in
    // in a folder of its own with its record and its start-menu shortcut.
    void Prepare() {
        RemoveInstalledProduct(DefaultInstallFolder(), DefaultShortcutFolder());
        RemoveTree(earlier);
        RemoveTree(maker_folder);
        RemoveTree(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vantorel");
        if (GetParam() == Situation::NewInstallation) {
            return;
        }
        ::SHCreateDirectoryExW(nullptr, earlier.c_str(), nullptr);
        ::SHCreateDirectoryExW(nullptr, DefaultShortcutFolder().c_str(), nullptr);
        const std::wstring program = earlier + L"\\Plankwise.exe";
        const std::wstring shortcut = DefaultShortcutFolder() + L"\\Plankwise 6.05.lnk";
        ASSERT_TRUE(
            ::CopyFileW(BuildPath(L"tests\\standin_6_5_0_0.exe").c_str(), program.c_str(), FALSE));
        write_bytes(earlier + L"\\Uninstall.exe", "the earlier uninstaller");
        write_bytes(shortcut, "the earlier shortcut");
        set_text(product::MakerKey, product::ProgramPathValue, program);
        set_text(product::UninstallKey, L"DisplayName", L"Plankwise 6.05");
        set_text(product::UninstallKey, L"UninstallString", earlier + L"\\Uninstall.exe");
        InstallRecord record;
        record.previousLabel = L"Plankwise 6.03";
        const auto entry = [](RecordEntryKind kind, const std::wstring& path, int tag) {
            RecordEntry made;
            made.kind = kind;
            made.path = path;
            made.succeeded = true;
            made.tag = tag;
            return made;
        };
        record.currentEntries = {entry(RecordEntryKind::File, program, 1),
                                 entry(RecordEntryKind::File, earlier + L"\\Uninstall.exe", 2),
                                 entry(RecordEntryKind::MenuShortcut, shortcut, -1)};
        ASSERT_TRUE(record.Write(earlier + L"\\Uninstall.ulog", earlier, DefaultShortcutFolder()));
    }

    [[nodiscard]] MachineSnapshot Machine() const {
        return MachineSnapshot()
            .Folder(earlier)
            .Folder(maker_folder)
            .Folder(SpecialFolder(CSIDL_COMMON_APPDATA) + L"\\Vantorel")
            .Folder(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY))
            .Folder(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vantorel")
            .ProductKeys()
            .Take();
    }

    // A quick installation with the test build, ended at the point given (none:
    // the run completes); the points that the run passed, by number.
    std::map<int, std::string> RunKilledAt(int point) {
        const std::wstring log = temporary_folder() + L"points.txt";
        ::DeleteFileW(log.c_str());
        process = std::make_unique<driver::InstallerProcess>(
            BuildPath(L"tests\\PlankwiseSetupKillable.exe"),
            std::vector<std::wstring>{L"VT_KILL_LOG=" + log,
                                      L"VT_KILL_AT=" + std::to_wstring(point)});
        wizard = driver::WaitForDialog(process->Id(), 1005);
        EXPECT_NE(wizard, nullptr);
        Next();
        Next();
        if (point == 0) {
            EXPECT_TRUE(Install());
            EXPECT_TRUE(ExitWithoutQuestion());
        } else {
            driver::Press(wizard, ids::Next);
        }
        const DWORD exit_code = process->Wait(120000);
        if (point != 0) {
            EXPECT_EQ(exit_code, killed_exit_code) << "point " << point;
        }
        process.reset();
        // A registration run started before the end goes on by itself.
        EXPECT_TRUE(driver::WaitUntil([] { return !program_running(L"Plankwise.exe"); }, 30000));
        std::map<int, std::string> points;
        std::ifstream in{std::filesystem::path(log)};
        for (std::string line; std::getline(in, line);) {
            points[std::stoi(line)] = line.substr(line.find(' ') + 1);
        }
        ::DeleteFileW(log.c_str());
        return points;
    }

    // The points to end the run at: the first of each kind, the 1st, 10th, middle
    // and last file, and journal lines spread over the run, at least 22 in all.
    static std::vector<int> Chosen(const std::map<int, std::string>& points) {
        std::set<int> chosen;
        std::map<std::string, std::vector<int>> by_name;
        for (const auto& [number, name] : points) {
            by_name[name].push_back(number);
        }
        for (const auto& [name, numbers] : by_name) {
            chosen.insert(numbers.front());
            chosen.insert(numbers.back());
        }
        const std::vector<int>& files = by_name["file placed"];
        for (const std::size_t at : {std::size_t{0}, std::size_t{9}, files.size() / 2}) {
            if (at < files.size()) {
                chosen.insert(files[at]);
            }
        }
        const std::vector<int>& lines = by_name["journal line"];
        for (std::size_t i = 0; i < lines.size() && chosen.size() < 24;
             i += lines.size() / 12 + 1) {
            chosen.insert(lines[i]);
        }
        return {chosen.begin(), chosen.end()};
    }

    const std::wstring earlier = L"C:\\Earlier Plankwise";
    const std::wstring maker_folder = SpecialFolder(CSIDL_PROGRAM_FILES) + L"\\Vantorel";
};

TEST_P(InterruptedRun, IsUndoneAtTheNextStartWhereverItWasEnded) {
    // A first complete run makes what a fresh machine lacks (the folders of the
    // system that the run creates when they are missing); the second one lists
    // the points that every later run passes.
    Prepare();
    RunKilledAt(0);
    Prepare();
    const std::map<int, std::string> points = RunKilledAt(0);
    ASSERT_GE(points.size(), 20u);
    std::set<std::string> names;
    for (const auto& point : points) {
        names.insert(point.second);
    }
    EXPECT_EQ(names, (std::set<std::string>{"file placed", "journal line", "record header",
                                            "registration run", "run committed", "run end",
                                            "runtime setup", "shortcut made", "verification"}));
    const std::vector<int> chosen = Chosen(points);
    ASSERT_GE(chosen.size(), 20u);
    std::string listed;
    for (const int point : chosen) {
        listed.append(" ").append(std::to_string(point)).append(" ").append(points.at(point));
        listed.append(";");
    }
    std::printf("ended at %zu of %zu points:%s\n", chosen.size(), points.size(), listed.c_str());
    // From the journal's last line on, the run is complete.
    const auto committed = std::find_if(points.begin(), points.end(), [](const auto& point) {
        return point.second == "run committed";
    });
    ASSERT_NE(committed, points.end());
    const int complete_from = committed->first - 1;

    for (const int point : chosen) {
        const std::string& name = points.at(point);
        SCOPED_TRACE(std::string("ended at point ")
                         .append(std::to_string(point))
                         .append(" (")
                         .append(name)
                         .append(")"));
        Prepare();
        const MachineSnapshot before = Machine();
        const auto passed = RunKilledAt(point);
        ASSERT_FALSE(passed.empty());
        EXPECT_EQ(*passed.rbegin(), *points.find(point)) << "the run ended elsewhere";

        process = std::make_unique<driver::InstallerProcess>(InstallerPath());
        const bool complete = point >= complete_from;
        if (complete) {
            // The installation stays as it is: the next start finds it.
            wizard = driver::WaitForDialog(process->Id(), 1005);
            ASSERT_NE(wizard, nullptr);
            EXPECT_EQ(PageText(ids::Situation),
                      L"'Plankwise 6.07' is already installed.\r\nDo you confirm Reinstallation ?");
            const std::wstring folder =
                GetParam() == Situation::Update ? earlier : DefaultInstallFolder();
            EXPECT_TRUE(std::filesystem::exists(folder + L"\\Uninstall.ulog"));
            EXPECT_EQ(ReadWholeFile(folder + L"\\Plankwise.exe"),
                      ReadWholeFile(BuildPath(L"sample\\Plankwise.exe")));
        } else {
            HWND box = driver::WaitForDialog(process->Id());
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(::GetDlgItem(box, 1005), nullptr) << "the wizard came without a message";
            EXPECT_EQ(driver::MessageBoxText(box),
                      L"The interrupted installation of 'Plankwise' was undone.");
            Answer(box, IDOK);
            wizard = driver::WaitForDialog(process->Id(), 1005);
            ASSERT_NE(wizard, nullptr);
            EXPECT_EQ(Machine().DifferencesFrom(before), L"");
        }
        // A new installation asks before it ends; the same version does not.
        if (!ExitWithoutQuestion()) {
            Answer(WaitForMessageBox(), IDYES);
        }
        EXPECT_NE(process->Wait(), static_cast<DWORD>(STILL_ACTIVE));
        process.reset();
        EXPECT_FALSE(std::filesystem::exists(journal_file()));
        EXPECT_EQ(leftovers(), std::vector<std::wstring>());

        // And the next installation goes through.
        Start();
        Next();
        Next();
        EXPECT_TRUE(Install());
        EXPECT_TRUE(ExitWithoutQuestion());
        process.reset();
        EXPECT_FALSE(std::filesystem::exists(journal_file()));
    }
}

// A window procedure that fails while the run dispatches its messages (the test
// build reports such an error at the point named, or throws there inside the
// DirectX setup's callback): the error is shown, the run passes no further step
// and is undone at once, and the program ends with its exit code.
TEST_P(InterruptedRun, AnUnexpectedErrorInsideTheRunUndoesItAndEndsTheProgram) {
    Prepare();
    RunKilledAt(0); // makes what a fresh machine lacks, as above
    const std::wstring log = temporary_folder() + L"points.txt";
    for (const std::wstring failure :
         {L"VT_FAIL_AT=verification", L"VT_FAIL_AT=file placed", L"VT_THROW_AT=runtime setup"}) {
        SCOPED_TRACE(WideToNarrow(failure));
        Prepare();
        const MachineSnapshot before = Machine();
        ::DeleteFileW(log.c_str());
        process = std::make_unique<driver::InstallerProcess>(
            BuildPath(L"tests\\PlankwiseSetupKillable.exe"),
            std::vector<std::wstring>{failure, L"VT_KILL_LOG=" + log});
        wizard = driver::WaitForDialog(process->Id(), 1005);
        ASSERT_NE(wizard, nullptr);
        Next();
        Next();
        driver::Press(wizard, ids::Next);
        HWND box = WaitForMessageBox(60000);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(driver::MessageBoxText(box), L"A window procedure failed");
        Answer(box, IDOK);
        EXPECT_EQ(process->Wait(120000), static_cast<DWORD>(fw::ExitUnexpectedError));
        process.reset();
        // From the failing point on, only the journal's lines of the undoing.
        const std::string failing = WideToNarrow(failure.substr(failure.find(L'=') + 1));
        std::ifstream in{std::filesystem::path(log)};
        bool after = false;
        for (std::string line; std::getline(in, line);) {
            const std::string name = line.substr(line.find(' ') + 1);
            if (after) {
                EXPECT_TRUE(name == "journal line" || name == "run end") << name << " came after";
            }
            after = after || name == failing;
        }
        EXPECT_TRUE(after) << "the run never came to the point";
        in.close();
        ::DeleteFileW(log.c_str());
        EXPECT_EQ(Machine().DifferencesFrom(before), L"");
        EXPECT_FALSE(std::filesystem::exists(journal_file()));
        EXPECT_EQ(leftovers(), std::vector<std::wstring>());
    }
}

// The same inside the folder picker's dialog, thrown in its callback: after the
// error, the picker, the wizard and the program end.
TEST_P(InterruptedRun, AnUnexpectedErrorInTheFolderPickerEndsItAndTheProgram) {
    Prepare();
    process = std::make_unique<driver::InstallerProcess>(
        BuildPath(L"tests\\PlankwiseSetupKillable.exe"),
        std::vector<std::wstring>{L"VT_THROW_AT=folder picker"});
    wizard = driver::WaitForDialog(process->Id(), 1005);
    ASSERT_NE(wizard, nullptr);
    Next();
    driver::SetCheck(Page(), ids::Advanced, true);
    Next();
    driver::Press(Page(), ids::Browse);
    // The picker's own dialog may show before the error does.
    std::vector<HWND> seen{wizard};
    HWND box = nullptr;
    while (box == nullptr) {
        HWND found = driver::WaitForOtherDialog(process->Id(), seen, 30000);
        ASSERT_NE(found, nullptr) << "the error was not shown";
        if (driver::MessageBoxText(found) == L"A window procedure failed") {
            box = found;
        }
        seen.push_back(found);
    }
    Answer(box, IDOK);
    EXPECT_EQ(process->Wait(30000), static_cast<DWORD>(fw::ExitUnexpectedError));
    process.reset();
}

INSTANTIATE_TEST_SUITE_P(, InterruptedRun,
                         ::testing::Values(Situation::NewInstallation, Situation::Update),
                         [](const auto& info) {
                             return info.param == Situation::Update ? "Update" : "NewInstallation";
                         });

} // namespace
} // namespace vt::test
