// A quick installation on a clean machine in English, as a person does it.
#include "wizard_fixture.h"

#include "installed_product.h"

#include <shlobj.h>

#include <cstdlib>

namespace vt::test {
namespace {

// Reads a string value under HKEY_LOCAL_MACHINE. It returns "(none)" when the key or value is
// missing, is not REG_SZ, or is longer than the 1024-character buffer, so a failed comparison
// prints something readable.
std::wstring registry_text(const wchar_t* key, const wchar_t* value) {
    wchar_t text[1024] = {};
    // RegGetValueW takes the size in bytes, not characters: sizeof text is 2048 here for 1024 wide
    // characters.
    DWORD size = sizeof text;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS) {
        return L"(none)";
    }
    return text;
}

// True for any file or folder whose attributes can be read. A missing or unreachable path yields
// INVALID_FILE_ATTRIBUTES.
bool exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

using QuickInstallation = WizardTest;

// The pages are walked strictly in order. Each Next or Back relies on the one before having landed
// where expected, and the landing is checked by a control only that page has (Log, Quick, Result).
TEST_F(QuickInstallation, EveryPageReadsRightAndTheProductEndsUpInstalled) {
    Start();
    EXPECT_EQ(driver::Text(wizard), L"Installer \u2013 Plankwise 6.07");

    // The start page.
    EXPECT_EQ(PageText(ids::Situation), L"'Plankwise 6.07' Installation.");
    EXPECT_EQ(PageText(ids::Status), L"Click on 'Next' to continue.");
    EXPECT_EQ(PageText(ids::Copyright),
              L"The 'Plankwise 6.07' software is protected by Copyright.");
    EXPECT_EQ(PageText(ids::LanguageLabel), L"Select Installation Langage");
    EXPECT_EQ(ButtonText(ids::Next), L"Next  >");
    EXPECT_EQ(ButtonText(ids::Back), L"<  Back");
    EXPECT_EQ(ButtonText(ids::Exit), L"Cancel");
    EXPECT_FALSE(ButtonEnabled(ids::Back));
    EXPECT_TRUE(ButtonEnabled(ids::Next));

    // The mode page, quick installation preselected.
    Next();
    EXPECT_EQ(PageText(ids::ModeGroup), L"Installation Method");
    EXPECT_EQ(PageText(ids::Quick), L"Quick Installation (Recommended)");
    EXPECT_EQ(PageText(ids::Advanced), L"Advanced Installation");
    EXPECT_TRUE(driver::Checked(Page(), ids::Quick));
    EXPECT_FALSE(driver::Checked(Page(), ids::Advanced));
    EXPECT_TRUE(ButtonEnabled(ids::Back));

    // Quick mode passes over the folder and shortcut pages, both ways.
    Next();
    // Quick mode skips the folder and shortcut pages, so the second Next must already show the
    // install page, recognised by its Log control.
    EXPECT_NE(::GetDlgItem(Page(), ids::Log), nullptr) << "not the install page";
    EXPECT_EQ(ButtonText(ids::Next), L"Install");
    EXPECT_EQ(PageText(ids::Status), L"Click on 'Install' to start Installation.");
    const std::wstring summary = PageText(ids::Log);
    // The summary quotes the folder the installer chose, so this ties it to the folder the later
    // checks of the machine use.
    EXPECT_NE(summary.find(L"Installation Folder: \"" + DefaultInstallFolder() + L"\"."),
              std::wstring::npos)
        << summary;
    EXPECT_NE(summary.find(L"Creating a Shortcut on the Desktop."), std::wstring::npos);
    // Back from the install page must skip the same pages in reverse and land on the mode page.
    Back();
    EXPECT_NE(::GetDlgItem(Page(), ids::Quick), nullptr) << "Back did not lead to the mode page";
    Next();

    // An assertion, so a failed run stops the test before it checks buttons and texts that only
    // exist after a run.
    ASSERT_TRUE(Install());
    EXPECT_EQ(ButtonText(ids::Exit), L"Exit");
    EXPECT_EQ(ButtonText(ids::Next), L"Next  >");
    EXPECT_FALSE(ButtonEnabled(ids::Back));
    EXPECT_EQ(PageText(ids::Status), L"Click on 'Next' to continue.");
    const std::wstring log = PageText(ids::Log);
    EXPECT_NE(log.find(L"Installation Data Writing...OK"), std::wstring::npos) << log;

    // The end page; Back leads to the transcript and Next to the end again. A
    // Next posted to the end page, where it is not offered, changes nothing.
    Next();
    EXPECT_EQ(PageText(ids::Result), L"Installation is complete.");
    EXPECT_EQ(PageText(ids::Status), L"Click on 'Exit' to exit Installation.");
    EXPECT_FALSE(ButtonEnabled(ids::Next));
    EXPECT_TRUE(ButtonEnabled(ids::Back));
    // Press posts the command although Next is disabled. The Back and Next after it only work as
    // checked if the wizard stayed on the end page.
    driver::Press(wizard, ids::Next);
    Back();
    EXPECT_NE(::GetDlgItem(Page(), ids::Log), nullptr);
    Next();
    EXPECT_EQ(PageText(ids::Result), L"Installation is complete.");

    // The about box from the system menu, then Exit without a question.
    ::PostMessageW(wizard, WM_SYSCOMMAND, 16, 0);
    HWND about = WaitForMessageBox();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(driver::Text(about), L"About 'Installer'");
    EXPECT_EQ(driver::ItemText(about, 1019), L"Install 2.03");
    EXPECT_EQ(driver::ItemText(about, IDOK), L"OK");
    Answer(about, IDOK);
    EXPECT_TRUE(ExitWithoutQuestion());

    // The machine: every file in place with the built content (temporary ones
    // gone), the shortcuts, the registration and the record.
    const std::wstring folder = DefaultInstallFolder();
    const std::wstring desktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    int checked = 0;
    for (const ManifestEntry& entry : SampleManifest()) {
        // The name is what follows the last backslash, for example "D:\build\Plankwise.exe" gives
        // "Plankwise.exe". Without a backslash, npos + 1 wraps to 0 and the whole string is kept.
        const std::wstring name = entry.file.substr(entry.file.find_last_of(L'\\') + 1);
        std::wstring target;
        if (entry.destination == L"<InstallPath>") {
            target = folder + L"\\" + name;
        } else if (entry.destination.starts_with(L"<InstallPath>\\")) {
            // substr(13) drops the 13 characters of "<InstallPath>" but keeps the backslash after
            // them, so "<InstallPath>\Data" gives the folder, then "\Data", "\" and the name.
            target = folder + entry.destination.substr(13) + L"\\" + name;
        } else if (entry.destination == L"<SamplePath>") {
            target = desktop + L"\\Plankwise Examples\\" + name;
        } else {
            // Entries bound for any other destination are not checked and not counted.
            continue;
        }
        // Entries of kind 5 must not remain at their target, and they do not add to the count.
        if (entry.kind == 5) {
            EXPECT_FALSE(exists(target)) << target;
            continue;
        }
        // Stops at the first missing file, since comparing the content of an absent file would
        // only add noise.
        ASSERT_TRUE(exists(target)) << target;
        EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(entry.file)) << target;
        ++checked;
    }
    // Requiring more than 20 checked files keeps the loop from passing when most entries were
    // skipped or absent.
    EXPECT_GT(checked, 20);
    EXPECT_TRUE(exists(DefaultShortcutFolder() + L"\\Plankwise 6.07.lnk"));
    EXPECT_TRUE(exists(DefaultShortcutFolder() + L"\\Uninstall Plankwise.lnk"));
    EXPECT_TRUE(exists(desktop + L"\\Plankwise 6.07.lnk"));
    EXPECT_EQ(registry_text(L"Software\\Vantorel", L"Plankwise 6 Path"),
              folder + L"\\Plankwise.exe");
    EXPECT_EQ(registry_text(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plankwise 6",
                            L"DisplayName"),
              L"Plankwise 6.07");
    const std::string record = ReadWholeFile(folder + L"\\Uninstall.ulog");
    // Guards the prefix check: the record must hold more than its first two bytes.
    ASSERT_GT(record.size(), 2u);
    // FF FE is the UTF-16 little-endian byte order mark.
    EXPECT_EQ(record.substr(0, 2), std::string("\xFF\xFE"));
}

// The wizard opens in the middle of the screen, and the about box in the middle
// of the wizard.
TEST_F(QuickInstallation, TheWizardOpensCentredOnTheScreenAndTheAboutBoxOnTheWizard) {
    // Midpoint by integer division, for example left 100 and right 901 give 500.
    const auto centre = [](const RECT& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    // One pixel either way absorbs the rounding when a dialog of odd width or height is centred.
    const auto close_to = [](POINT a, POINT b) {
        return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
    };
    Start();
    RECT screen{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    RECT window{};
    ::GetWindowRect(wizard, &window);
    EXPECT_TRUE(close_to(centre(window), centre(screen)))
        << "the wizard is at " << window.left << "," << window.top << " to " << window.right << ","
        << window.bottom << " on a screen of " << screen.right << " x " << screen.bottom;

    ::PostMessageW(wizard, WM_SYSCOMMAND, 16, 0);
    HWND about = WaitForMessageBox();
    ASSERT_NE(about, nullptr);
    RECT box{};
    ::GetWindowRect(about, &box);
    // Compared with the wizard's rectangle taken before the about box opened, so the wizard must
    // not have moved in between.
    EXPECT_TRUE(close_to(centre(box), centre(window)))
        << "the about box is at " << box.left << "," << box.top << " to " << box.right << ","
        << box.bottom << ", the wizard at " << window.left << "," << window.top << " to "
        << window.right << "," << window.bottom;
    Answer(about, IDOK);
}

} // namespace
} // namespace vt::test
