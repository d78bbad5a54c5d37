// The product's stand-ins as the installer meets them: the main program's
// registration run and its named objects, and the uninstaller on a record.
#include "app/instance_objects.h"
#include "process.h"
#include "record/install_record.h"
#include "scratch_folder.h"
#include "support/product_constants.h"
#include "support/registry.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

namespace {

// Sample programs lie in the sample folder beside the test program's own folder.
std::wstring sample(const wchar_t* name) {
    return vt::test::own_folder() + L"\\..\\sample\\" + name;
}

TEST(ProductStandIn, TheRegistrationRunEndsWithMinusTenAndLeavesTheAssociation) {
    const auto result =
        vt::test::run_process(sample(L"Plankwise.exe"), {L"/Register", L"/Background"});
    // exit_code is unsigned, so -10 is compared as its 32-bit form 0xFFFFFFF6.
    EXPECT_EQ(result.exit_code, static_cast<unsigned long>(-10));
    const auto key = vt::OpenKey(HKEY_CLASSES_ROOT, L".pwproj");
    ASSERT_TRUE(key);
    std::wstring value;
    EXPECT_TRUE(vt::ReadString(key.get(), L"", value));
    EXPECT_EQ(value, L"Vantorel.Plankwise.Project");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pwproj");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Vantorel.Plankwise.Project");
}

// Both keys are deleted first, so that the absence check below reflects only this run.
TEST(ProductStandIn, TheRegistrationRunFailsWhileAnotherHoldsTheMutex) {
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pwproj");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Vantorel.Plankwise.Project");
    // The test takes the mutex under the product's default application id, as the installer would.
    // While it is held, the registration run exits with 3 and writes no association. Once it is
    // released, the same run succeeds with -10.
    vt::InstanceMutex installer(vt::product::ApplicationIdDefault);
    ASSERT_TRUE(installer.TryAcquire());
    EXPECT_EQ(
        vt::test::run_process(sample(L"Plankwise.exe"), {L"/Register", L"/Background"}).exit_code,
        3u);
    EXPECT_FALSE(vt::OpenKey(HKEY_CLASSES_ROOT, L".pwproj"));
    installer.Release();
    EXPECT_EQ(
        vt::test::run_process(sample(L"Plankwise.exe"), {L"/Register", L"/Background"}).exit_code,
        static_cast<unsigned long>(-10));
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pwproj");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Vantorel.Plankwise.Project");
}

HWND product_window() {
    // Polls up to 200 times, 50 ms apart (about ten seconds), for the window with this class and
    // title. Gives null if it never appears.
    for (int i = 0; i < 200; ++i) {
        if (HWND window = ::FindWindowW(L"VantorelPlankwiseStandIn", L"Plankwise 6.07")) {
            return window;
        }
        ::Sleep(50);
    }
    return nullptr;
}

TEST(ProductStandIn, WhileItRunsItHoldsTheMutexAndCounts) {
    // The counter registers itself before the baseline is read. The checks compare against that
    // baseline, so instances counted before the test do not matter.
    vt::RunningInstanceCounter counter(vt::product::ApplicationIdDefault);
    counter.Register();
    const long before = counter.Count();
    vt::test::RunningProcess product(sample(L"Plankwise.exe"), {});
    HWND window = product_window();
    ASSERT_NE(window, nullptr);
    // While the window is open, the count is one above the baseline and the mutex cannot be taken.
    // Posting WM_CLOSE ends the program with exit code 0, after which the count returns to the
    // baseline.
    EXPECT_EQ(counter.Count(), before + 1);
    vt::InstanceMutex mutex(vt::product::ApplicationIdDefault);
    EXPECT_FALSE(mutex.TryAcquire());
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(product.Wait(), 0u);
    EXPECT_EQ(counter.Count(), before);
    EXPECT_TRUE(mutex.TryAcquire()); // abandoned or released: free again
}

TEST(UninstallerStandIn, RemovesWhatTheRecordListsAndNothingElse) {
    vt::test::ScratchFolder folder;
    const std::wstring app = folder / L"Plankwise";
    vt::InstallRecord record;
    // Each file is first added to the record, then created, then committed.
    record.AddFile(app + L"\\Uninstall.exe", 2, false);
    ::CopyFileW(sample(L"Uninstall.exe").c_str(), (app + L"\\Uninstall.exe").c_str(), FALSE);
    record.CommitLast(true);
    // This file is made read-only, so the uninstaller must remove read-only files too.
    record.AddFile(app + L"\\Plankwise.exe", 1, false);
    vt::test::write_file(app + L"\\Plankwise.exe", "program");
    ::SetFileAttributesW((app + L"\\Plankwise.exe").c_str(), FILE_ATTRIBUTE_READONLY);
    record.CommitLast(true);
    record.AddFile(app + L"\\Lang\\PlankwiseDE.dll", 0, false);
    vt::test::write_file(app + L"\\Lang\\PlankwiseDE.dll", "de");
    record.CommitLast(true);
    // This file lies outside the application folder. The Shared folder also holds user-notes.txt,
    // which the record does not list; that file and its folder must survive.
    record.AddFile(folder / L"Shared\\materials.dat", 3, true);
    vt::test::write_file(folder / L"Shared\\materials.dat", "m");
    record.CommitLast(true);
    vt::test::write_file(folder / L"Shared\\user-notes.txt", "someone else's");
    // The record is written into the application folder beside the copied uninstaller. The checks
    // below expect the record file itself to be gone after the run.
    ASSERT_TRUE(record.Write(app + L"\\Uninstall.ulog", app, L""));

    vt::test::RunningProcess uninstaller(app + L"\\Uninstall.exe", {});
    std::wstring question;
    // Waits up to 20000 for the uninstaller's dialog. The question is read from the dialog's item
    // 0xFFFF, the text control of a message box, and posting IDYES as WM_COMMAND answers it. If no
    // dialog appears, question stays empty and the next check fails.
    if (HWND box = static_cast<HWND>(vt::test::find_dialog_of(uninstaller.Id(), 20000))) {
        wchar_t text[256] = {};
        ::GetDlgItemTextW(box, 0xFFFF, text, 256);
        question = text;
        ::PostMessageW(box, WM_COMMAND, IDYES, 0);
    }
    EXPECT_EQ(question, L"Do you want to remove Plankwise 6.07 and all of its components?");
    EXPECT_EQ(uninstaller.Wait(), 0u);
    EXPECT_FALSE(vt::test::file_exists(app + L"\\Plankwise.exe"));
    // The Lang folder held only the one listed library, so it goes with it.
    EXPECT_FALSE(vt::test::folder_exists(app + L"\\Lang"));
    EXPECT_FALSE(vt::test::file_exists(app + L"\\Uninstall.ulog"));
    EXPECT_FALSE(vt::test::file_exists(folder / L"Shared\\materials.dat"));
    EXPECT_TRUE(vt::test::file_exists(folder / L"Shared\\user-notes.txt"));
    EXPECT_TRUE(vt::test::folder_exists(folder / L"Shared"));
}

TEST(UninstallerStandIn, DoesNothingWhenTheUserSaysNo) {
    vt::test::ScratchFolder folder;
    vt::InstallRecord record;
    record.AddFile(folder / L"kept.dll", 0, false);
    vt::test::write_file(folder / L"kept.dll", "k");
    record.CommitLast(true);
    ASSERT_TRUE(record.Write(folder / L"Uninstall.ulog", folder.path(), L""));
    ::CopyFileW(sample(L"Uninstall.exe").c_str(), (folder / L"Uninstall.exe").c_str(), FALSE);
    vt::test::RunningProcess uninstaller(folder / L"Uninstall.exe", {});
    if (HWND box = static_cast<HWND>(vt::test::find_dialog_of(uninstaller.Id(), 20000))) {
        ::PostMessageW(box, WM_COMMAND, IDNO, 0);
    }
    // Answering IDNO makes the uninstaller exit with 1 and leave the listed file in place.
    EXPECT_EQ(uninstaller.Wait(), 1u);
    EXPECT_TRUE(vt::test::file_exists(folder / L"kept.dll"));
    ::SetFileAttributesW((folder / L"Uninstall.ulog").c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace

namespace {

std::wstring payload_tool() {
    return vt::test::own_folder() + L"\\..\\tools\\payload\\payload.exe";
}

TEST(SamplePayload, HoldsTheProductsSeventyFiles) {
    const std::wstring archive = sample(L"sample_payload.bz2");
    const auto listed = vt::test::run_process(payload_tool(), {L"list", archive});
    ASSERT_EQ(listed.exit_code, 0u) << listed.errors;
    int kinds[6] = {};
    int lines = 0;
    // Each pass reads the first character of a line, then moves at to one past the next newline.
    // The loop ends when that newline is the output's last character.
    for (std::size_t at = 0; at < listed.output.size(); at = listed.output.find('\n', at) + 1) {
        const int kind = listed.output[at] - '0';
        ASSERT_GE(kind, 0);
        // Both bounds are asserted before kinds[kind] is incremented, so the index stays within
        // 0..5.
        ASSERT_LE(kind, 5);
        ++kinds[kind];
        ++lines;
    }
    EXPECT_EQ(lines, 70);
    EXPECT_EQ(kinds[0], 13); // one language library per product language
    EXPECT_EQ(kinds[1], 1);
    EXPECT_EQ(kinds[2], 1);
    EXPECT_EQ(kinds[5], 6); // the DirectX setup files
    // In each listed line a tab follows the destination folder, so these searches match a whole
    // folder token.
    EXPECT_NE(listed.output.find("<CommonData>\\Vantorel\\Textures\\Plankwise 6\t"),
              std::string::npos);
    EXPECT_NE(listed.output.find("<UserData>\\Vantorel\\Plankwise 6\t"), std::string::npos);
    EXPECT_NE(listed.output.find("<InstallPath>\tUninstall.exe"), std::string::npos);
    EXPECT_EQ(vt::test::run_process(payload_tool(), {L"verify", archive}).exit_code, 0u);
}

TEST(SamplePayload, ExtractsIntoFilesThatOpenAndRun) {
    vt::test::ScratchFolder folder;
    // The program, samples and temporary files go into the scratch folder. The textures are read
    // from the common application data folder instead, which the extraction writes to as well.
    const auto result = vt::test::run_process(
        payload_tool(), {L"extract", sample(L"sample_payload.bz2"), folder / L"Plankwise",
                         L"--samples", folder / L"Samples", L"--temp", folder / L"Temp"});
    ASSERT_EQ(result.exit_code, 0u) << result.errors;
    // A texture is a 24-bit BMP of its stated size.
    wchar_t common[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
    const std::string bmp =
        vt::test::read_file(std::wstring(common) + L"\\Vantorel\\Textures\\Plankwise 6\\Oak1.bmp");
    // A BMP starts with a 54-byte header. Its byte 28 is the bit count of the info header (the
    // 14-byte file header plus 14 bytes into the info header), so 24 means 24-bit.
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24u);
    EXPECT_TRUE(vt::test::read_file(folder / L"Samples\\Sample1.pwproj").starts_with("<?xml"));
    EXPECT_TRUE(vt::test::file_exists(folder / L"Plankwise\\Lang\\PlankwiseDEU.dll"));
    EXPECT_TRUE(vt::test::file_exists(folder / L"Temp\\DSETUP.dll"));
    // The extracted program runs.
    const auto registered =
        vt::test::run_process(folder / L"Plankwise\\Plankwise.exe", {L"/Register", L"/Background"});
    // The extracted program gives the same -10 as the sample one. Its association keys are then
    // deleted like the others.
    EXPECT_EQ(registered.exit_code, static_cast<unsigned long>(-10));
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pwproj");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Vantorel.Plankwise.Project");
}

} // namespace
