/*
 * Builds the install page inside a host dialog for each test, and lets tests feed it an archive
 * and read back its log and status. SetUp clears leftovers, fixes the language and the target
 * folders under the scratch folder, and takes the session's instance mutex. It then creates the
 * host before the page, which is its child; TearDown destroys them in reverse order and clears
 * leftovers again. Free helpers read build files and registry values, each with a fallback.
 */
#include "install_page_fixture.h"
#include "installed_product.h"

#include "lang/ui_language.h"
#include "support/product_constants.h"
#include "support/registry.h"

#include <shlobj.h>

namespace vt::test {
namespace {

class HostDialog : public fw::Dialog {
public:
    HostDialog() : Dialog(900) {}
};

std::wstring special_folder(int csidl) {
    return SpecialFolder(csidl);
}

} // namespace

void InstallPageTest::SetUp() {
    // What an earlier installation (or another test of this prefix) left.
    RemoveInstallation();
    SetLanguage(English);
    session.installFolder = scratch / L"Plankwise 6";
    session.shortcutFolder = scratch / L"Menu\\Vantorel\\Plankwise 6";
    // Setup fails here when the mutex cannot be taken.
    ASSERT_TRUE(session.instanceMutex.TryAcquire());
    host = std::make_unique<HostDialog>();
    ASSERT_TRUE(host->Create(nullptr));
    page = std::make_unique<CDlgInstall>(session);
    // The page is created as a child of the host's window.
    ASSERT_TRUE(page->Create(host->Handle()));
    ::ShowWindow(page->Handle(), SW_SHOW);
    page->UpdateData(false);
    page->RefreshTexts();
}

void InstallPageTest::TearDown() {
    page.reset();
    host.reset();
    RemoveInstallation();
}

void InstallPageTest::RemoveInstallation() {
    RemoveInstalledProduct();
    ::SetEnvironmentVariableW(L"VT_DSETUP_VERSION", nullptr);
    ::SetEnvironmentVariableW(L"VT_DSETUP_REVISION", nullptr);
    ::SetEnvironmentVariableW(L"VT_DSETUP_RESULT", nullptr);
    ::SetEnvironmentVariableW(L"VT_DSETUP_PROGRESS", nullptr);
    ::SetEnvironmentVariableW(L"VT_DSETUP_CHECK_DISPATCH", nullptr);
    ::SetEnvironmentVariableW(L"VT_DSETUP_SEEN", nullptr);
}

void InstallPageTest::UsePayload(std::string archive) {
    payload_ = std::move(archive);
    // The lambda returns a view of payload_, which the fixture keeps alive; a later call replaces
    // it.
    InstallPageProbe::SetPayloadSource(*page, [this] { return std::string_view(payload_); });
}

std::wstring InstallPageTest::Log() const {
    HWND log = page->Item(CDlgInstall::LogId);
    // The +1 leaves room for the terminator GetWindowTextW writes; resizing to its returned count
    // drops it.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(log)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(log, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring InstallPageTest::Status() const {
    // Status text beyond 1023 characters is cut off.
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(page->Handle(), CDlgInstall::StatusId, text, 1024);
    return text;
}

std::wstring InstallPageTest::DesktopFolder() const {
    return special_folder(CSIDL_COMMON_DESKTOPDIRECTORY);
}

std::wstring InstallPageTest::CommonDataFolder() const {
    return special_folder(CSIDL_COMMON_APPDATA);
}

std::wstring InstallPageTest::SamplesFolder() const {
    return DesktopFolder() + L"\\Plankwise Examples";
}

std::string BuildFile(const std::wstring& relative) {
    return read_file(BuildPath(relative));
}

std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* value) {
    // Stays "(none)" when the key cannot be opened.
    std::wstring text = L"(none)";
    if (const auto opened = OpenKey(root, key)) {
        ReadString(opened.get(), value, text);
    }
    return text;
}

DWORD RegistryNumber(HKEY root, const std::wstring& key, const wchar_t* value) {
    // 0xFFFFFFFF stays the result when nothing is read.
    DWORD number = 0xFFFFFFFF;
    DWORD size = sizeof number;
    ::RegGetValueW(root, key.c_str(), value, RRF_RT_REG_DWORD, nullptr, &number, &size);
    return number;
}

} // namespace vt::test
