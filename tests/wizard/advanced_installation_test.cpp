// An advanced installation: a typed folder, the start-menu shortcut left out,
// the folder picker opened and cancelled, a folder text that is too long.
#include "wizard_fixture.h"

#include "installed_product.h"
#include "support/error_text.h"

#include <commctrl.h>
#include <shlobj.h>

#include <tuple>

namespace vt::test {
namespace {

bool exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class AdvancedInstallation : public WizardTest {
protected:
    void ToFolderPage() {
        Start();
        Next();
        driver::SetCheck(Page(), ids::Advanced, true);
        Next();
        ASSERT_NE(::GetDlgItem(Page(), ids::FolderPrompt), nullptr) << "not the folder page";
    }

    // Opens the picker of the page shown and waits for its edit box to show the
    // text; the picker's dialog (null when it did not open) and its edit box.
    std::pair<HWND, HWND> Open(const std::wstring& shown) {
        driver::Press(Page(), ids::Browse);
        HWND picker = WaitForMessageBox();
        if (picker == nullptr) {
            ADD_FAILURE() << "the folder picker did not open";
            return {};
        }
        HWND edit = ::FindWindowExW(picker, nullptr, L"Edit", nullptr);
        EXPECT_NE(edit, nullptr) << "the picker has no edit box";
        EXPECT_TRUE(driver::WaitUntil([&] { return driver::Text(edit) == shown; }))
            << "the picker's edit box shows " << driver::Text(edit);
        return {picker, edit};
    }
};

TEST_F(AdvancedInstallation, TypedFolderWithOnlyTheDesktopShortcut) {
    const std::wstring typed = L"C:\\Plank Test\\Plankwise 6";
    extra_folders.push_back(L"C:\\Plank Test");
    Start();
    Next();
    driver::SetCheck(Page(), ids::Advanced, true);
    Next();
    ASSERT_NE(::GetDlgItem(Page(), ids::FolderPrompt), nullptr) << "not the folder page";
    EXPECT_EQ(PageText(ids::Folder), DefaultInstallFolder());
    EXPECT_EQ(PageText(ids::FolderPrompt), L"Select 'Plankwise' Installation Folder.");
    EXPECT_TRUE(driver::Enabled(Page(), ids::Browse));

    // The folder picker opened and cancelled changes nothing.
    driver::Press(Page(), ids::Browse);
    HWND picker = WaitForMessageBox();
    ASSERT_NE(picker, nullptr) << "the folder picker did not open";
    EXPECT_EQ(driver::Text(picker), L"Browse for Folder");
    Answer(picker, IDCANCEL);
    EXPECT_EQ(PageText(ids::Folder), DefaultInstallFolder());

    // A folder of more than 260 characters keeps the wizard on the page.
    const HWND folder_page = Page();
    driver::Type(folder_page, ids::Folder, L"C:\\" + std::wstring(258, L'x'));
    driver::Press(wizard, ids::Next);
    HWND refusal = WaitForMessageBox();
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(driver::MessageBoxText(refusal), L"Enter no more than 260 characters.");
    Answer(refusal, IDOK);
    EXPECT_EQ(Page(), folder_page);

    // A typed folder with a space, the start-menu option off.
    driver::Type(folder_page, ids::Folder, typed);
    Next();
    ASSERT_NE(::GetDlgItem(Page(), ids::MenuOption), nullptr) << "not the shortcut page";
    EXPECT_EQ(PageText(ids::Folder), L"Programs\\Vantorel\\Plankwise 6");
    EXPECT_TRUE(driver::Checked(Page(), ids::MenuOption));
    EXPECT_TRUE(driver::Checked(Page(), ids::DesktopOption));
    driver::SetCheck(Page(), ids::MenuOption, false);
    EXPECT_TRUE(driver::WaitUntil([&] { return !driver::Enabled(Page(), ids::Folder); }));
    EXPECT_FALSE(driver::Enabled(Page(), ids::Browse));
    EXPECT_EQ(PageText(ids::Folder), L"Programs\\Vantorel\\Plankwise 6");
    Next();
    const std::wstring summary = PageText(ids::Log);
    EXPECT_NE(summary.find(L"Installation Folder: \"" + typed + L"\"."), std::wstring::npos)
        << summary;
    EXPECT_EQ(summary.find(L"Start Menu"), std::wstring::npos) << summary;
    // Back in advanced mode leads to the shortcut page.
    Back();
    EXPECT_NE(::GetDlgItem(Page(), ids::MenuOption), nullptr);
    Next();
    ASSERT_TRUE(Install());
    Next();
    EXPECT_TRUE(ExitWithoutQuestion());

    EXPECT_TRUE(exists(typed + L"\\Plankwise.exe"));
    EXPECT_TRUE(exists(typed + L"\\Uninstall.ulog"));
    EXPECT_FALSE(exists(DefaultInstallFolder()));
    EXPECT_TRUE(exists(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Plankwise 6.07.lnk"));
    EXPECT_FALSE(exists(DefaultShortcutFolder() + L"\\Plankwise 6.07.lnk"));
}

// The picker opens on the folder of the page with that folder in its edit box,
// on a machine where no part of it below Program Files exists yet.
TEST_F(AdvancedInstallation, FolderPickerOpensOnThePageFolder) {
    ToFolderPage();
    const auto [picker, edit] = Open(DefaultInstallFolder());
    ASSERT_NE(picker, nullptr);
    Answer(picker, IDCANCEL);
    EXPECT_EQ(PageText(ids::Folder), DefaultInstallFolder());
}

// Browse, then OK without touching anything, keeps the folders of both pages,
// whether the maker's folders exist already or not (the tree can show only the
// nearest existing parent of a folder not made yet).
class UntouchedFolderPicker : public AdvancedInstallation,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(UntouchedFolderPicker, OkKeepsTheFoldersOfBothPages) {
    if (GetParam()) {
        ASSERT_TRUE(::CreateDirectoryW(MakerFolder().c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(MakerMenuFolder().c_str(), nullptr));
    }
    ToFolderPage();
    auto [picker, edit] = Open(DefaultInstallFolder());
    ASSERT_NE(picker, nullptr);
    Answer(picker, IDOK);
    EXPECT_EQ(PageText(ids::Folder), DefaultInstallFolder());

    Next();
    ASSERT_NE(::GetDlgItem(Page(), ids::MenuOption), nullptr) << "not the shortcut page";
    std::tie(picker, edit) = Open(L"Programs\\Vantorel\\Plankwise 6");
    ASSERT_NE(picker, nullptr);
    Answer(picker, IDOK);
    EXPECT_EQ(PageText(ids::Folder), L"Programs\\Vantorel\\Plankwise 6");

    Next();
    const std::wstring summary = PageText(ids::Log);
    EXPECT_NE(summary.find(L"Installation Folder: \"" + DefaultInstallFolder() + L"\"."),
              std::wstring::npos)
        << summary;
    EXPECT_NE(summary.find(L"(Folder \"" + DefaultShortcutFolder() + L"\")."), std::wstring::npos)
        << summary;
}

INSTANTIATE_TEST_SUITE_P(Machine, UntouchedFolderPicker, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithTheMakerFolders" : "WithoutTheMakerFolders";
                         });

// A folder picked in the tree gets the product's folder below it, only the part
// of it that the folder does not already end with; OK takes that.
TEST_F(AdvancedInstallation, AFolderPickedInTheTreeGetsOnlyTheMissingPartOfTheProductFolder) {
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, DefaultInstallFolder().c_str(), nullptr),
              ERROR_SUCCESS);
    ToFolderPage();
    const auto [picker, edit] = Open(DefaultInstallFolder());
    ASSERT_NE(picker, nullptr);
    HWND tree = ::FindWindowExW(picker, nullptr, WC_TREEVIEWW, nullptr);
    ASSERT_NE(tree, nullptr);
    // The maker's folder, which the product's folder name does not end.
    ASSERT_TRUE(driver::SelectParentInTree(tree));
    EXPECT_EQ(driver::Text(edit), DefaultInstallFolder());
    // Program Files.
    ASSERT_TRUE(driver::SelectParentInTree(tree));
    const std::wstring picked = SpecialFolder(CSIDL_PROGRAM_FILES) + L"\\Plankwise 6";
    EXPECT_EQ(driver::Text(edit), picked);
    Answer(picker, IDOK);
    EXPECT_EQ(PageText(ids::Folder), picked);
}

// A name typed into the picker's box is a folder below the tree's selection, as
// Windows reads it (Wine's OK hands back the selection whatever the box says and
// never asks for the text to be checked).
TEST_F(AdvancedInstallation, ANameTypedInThePickerIsAFolderBelowTheTreesSelection) {
    const std::wstring typed = DefaultInstallFolder() + L"\\Extra";
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, typed.c_str(), nullptr), ERROR_SUCCESS);
    ToFolderPage();
    const auto [picker, edit] = Open(DefaultInstallFolder());
    ASSERT_NE(picker, nullptr);
    // A name that no folder can have is refused with the system's reason, and
    // the picker stays open.
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a*b"));
    driver::Press(picker, IDOK);
    HWND refusal = driver::WaitForOtherDialog(process->Id(), {wizard, picker});
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(driver::MessageBoxText(refusal), ErrorText(ERROR_BAD_PATHNAME));
    Answer(refusal, IDOK);
    ASSERT_TRUE(::IsWindow(picker));
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Extra"));
    Answer(picker, IDOK);
    EXPECT_EQ(PageText(ids::Folder), typed);
}

} // namespace
} // namespace vt::test
