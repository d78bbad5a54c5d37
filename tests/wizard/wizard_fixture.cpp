/*
 * Helpers and fixture methods that find the built installer and sample payload, put the machine
 * back into a known state around each test, and drive the installer's wizard through the driver
 * functions. Start sets `process` and `wizard`, and every page, button and message-box helper
 * reads them, so Start must run first. Install and ExitWithoutQuestion each wait on the wizard's
 * own buttons or on the process. CleanMachine runs in both SetUp and TearDown, so a test that
 * fails part-way still leaves nothing behind for the next one.
 */
#include "wizard_fixture.h"

#include "installed_product.h"
#include "support/product_constants.h"

#include <shlobj.h>

#include <fstream>
#include <filesystem>
#include <sstream>

namespace vt::test {

std::wstring InstallerPath() {
    return BuildPath(L"app\\PlankwiseSetup.exe");
}

// The stream is opened in binary mode, so the bytes come back exactly as stored, with no
// line-ending translation.
std::string ReadWholeFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each line that is not empty and does not start with '#' is split at its first two tabs: the
// integer kind, the destination token between the tabs, and the file after the second tab. For
// example, "3\tAPP\tbin/x.dll" becomes {3, L"APP", L"Z:bin\\x.dll"}.
std::vector<ManifestEntry> SampleManifest() {
    std::ifstream in(std::filesystem::path(BuildPath(L"sample\\payload_files\\manifest.txt")));
    std::vector<ManifestEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto tab1 = line.find('\t');
        const auto tab2 = line.find('\t', tab1 + 1);
        std::string file = line.substr(tab2 + 1);
        // Forward slashes become backslashes so the file reads as a Windows path.
        for (char& c : file) {
            c = c == '/' ? '\\' : c;
        }
        // Each byte is widened to one wide character, so only plain ASCII names come through
        // unchanged.
        entries.push_back({std::stoi(line.substr(0, tab1)),
                           std::wstring(line.begin() + static_cast<long>(tab1) + 1,
                                        line.begin() + static_cast<long>(tab2)),
                           L"Z:" + std::wstring(file.begin(), file.end())});
    }
    return entries;
}

// Both maker folders come from the shell's special folders, so they follow the machine's Program
// Files and all-users start menu locations.
std::wstring WizardTest::MakerFolder() const {
    return SpecialFolder(CSIDL_PROGRAM_FILES) + L"\\Vantorel";
}

std::wstring WizardTest::MakerMenuFolder() const {
    return SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vantorel";
}

std::wstring WizardTest::DefaultInstallFolder() const {
    return MakerFolder() + L"\\Plankwise 6";
}

std::wstring WizardTest::DefaultShortcutFolder() const {
    return MakerMenuFolder() + L"\\Plankwise 6";
}

void WizardTest::CleanMachine() {
    RemoveInstalledProduct(MakerFolder(), MakerMenuFolder());
    RemoveTree(earlier);
    for (const std::wstring& folder : extra_folders) {
        RemoveTree(folder);
    }
}

void WizardTest::SetUp() {
    CleanMachine();
}

// Destroying the process object ends a still-running installer first, so its files are no longer
// in use when CleanMachine removes them.
void WizardTest::TearDown() {
    process.reset();
    CleanMachine();
}

// The ASSERT macros return from this function on failure, so the registry value is written only
// after the copy has succeeded. The value's size counts the terminating null.
void WizardTest::InstallStandIn(const std::wstring& standin) {
    ::SHCreateDirectoryExW(nullptr, earlier.c_str(), nullptr);
    ASSERT_TRUE(::CopyFileW(BuildPath(L"tests\\" + standin).c_str(),
                            (earlier + L"\\Plankwise.exe").c_str(), FALSE));
    const std::wstring program = earlier + L"\\Plankwise.exe";
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, product::MakerKey, 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, product::ProgramPathValue, 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(program.c_str()),
                     static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

void WizardTest::Start(const std::vector<std::wstring>& environment) {
    process = std::make_unique<driver::InstallerProcess>(InstallerPath(), environment);
    // Until this wait succeeds, `wizard` is null, and the assertion below then stops the test.
    wizard = driver::WaitForDialog(process->Id(), 1005);
    ASSERT_NE(wizard, nullptr) << "the wizard did not appear";
}

HWND WizardTest::Page() const {
    return driver::VisiblePage(wizard);
}

// Page texts are read from the visible child page. Button texts and states are read from the host
// window, which owns the buttons.
std::wstring WizardTest::PageText(int id) const {
    return driver::ItemText(Page(), id);
}

std::wstring WizardTest::ButtonText(int id) const {
    return driver::ItemText(wizard, id);
}

bool WizardTest::ButtonEnabled(int id) const {
    return driver::Enabled(wizard, id);
}

void WizardTest::Next() {
    ASSERT_NE(driver::PressForNextPage(wizard, ids::Next), nullptr)
        << "Next did not change the page";
}

void WizardTest::Back() {
    ASSERT_NE(driver::PressForNextPage(wizard, ids::Back), nullptr)
        << "Back did not change the page";
}

// On this page Next is the Install button. The first wait only gives the run up to 5 s to disable
// Exit, and its result is not checked.
bool WizardTest::Install() {
    driver::Press(wizard, ids::Next);
    // The buttons are disabled while the run lasts; Exit comes back at its end.
    driver::WaitUntil([&] { return !ButtonEnabled(ids::Exit); }, 5000);
    // This wait gives up to 120 s for Exit to become enabled again, and it also wakes when the
    // process ends.
    EXPECT_TRUE(
        driver::WaitUntil([&] { return ButtonEnabled(ids::Exit); }, 120000, process->Handle()))
        << "the installation did not end";
    // The run counts as successful when the Next button no longer reads "Install".
    return ButtonText(ids::Next) != L"Install";
}

// Waits up to 20 s for either the process to end or another dialog (a question) to appear. It
// returns false on a question or on a timeout.
bool WizardTest::ExitWithoutQuestion() {
    driver::Press(wizard, ids::Exit);
    bool ended = false;
    driver::WaitUntil(
        [&] {
            ended = !process->Running();
            return ended || driver::WaitForOtherDialog(process->Id(), {wizard}, 0) != nullptr;
        },
        20000, process->Handle());
    return ended;
}

HWND WizardTest::WaitForMessageBox(DWORD timeout_ms) const {
    return driver::WaitForOtherDialog(process->Id(), {wizard}, timeout_ms);
}

// The click is posted, so this waits until the box window is gone, within WaitUntil's default
// time.
void WizardTest::Answer(HWND box, int button) const {
    driver::Press(box, button);
    driver::WaitUntil([&] { return !::IsWindow(box); });
}

// Two Next presses lead from the first page to the Install page. Resetting `process` at the end
// lets a later Start begin a fresh installer.
void WizardTest::InstallQuickly() {
    Start();
    Next();
    Next();
    ASSERT_TRUE(Install());
    ASSERT_TRUE(ExitWithoutQuestion());
    process.reset();
}

} // namespace vt::test
