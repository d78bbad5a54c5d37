// The wizard answers for the whole run: while a payload that takes seconds to
// verify is verified ("Preparing Installation..."), a message from another
// process is answered at once, and the transcript comes out as it always does.
#include "wizard_fixture.h"

#include "archive_builder.h"
#include "archive_writer.h"
#include "installed_product.h"
#include "payload/crc32.h"
#include "resource_set.h"

#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>

namespace vt::test {
namespace {

// A copy of the shipped installer whose payload is the product's two programs
// and a large file: many bzip2 streams of the same compressed chunk, so that it
// takes seconds to verify without taking long to make.
std::wstring installer_with_large_payload(const std::wstring& path) {
    const std::string chunk = [] {
        const std::string period = pattern(65536, 7);
        std::string bytes;
        for (int i = 0; i < 144; ++i) {
            bytes += period;
        }
        return bytes;
    }();
    constexpr int chunks = 30;
    Crc32 crc;
    for (int i = 0; i < chunks; ++i) {
        crc.update(chunk.data(), chunk.size());
    }
    const std::string program = ReadWholeFile(BuildPath(L"sample\\Plankwise.exe"));
    const std::string uninstaller = ReadWholeFile(BuildPath(L"sample\\Uninstall.exe"));
    const std::vector<archive_writer::Record> records{
        {L"D:\\build\\Plankwise.exe", L"<InstallPath>", 1, program.size(),
         crc32_of(program.data(), program.size())},
        {L"D:\\build\\Uninstall.exe", L"<InstallPath>", 2, uninstaller.size(),
         crc32_of(uninstaller.data(), uninstaller.size())},
        {L"D:\\build\\Large.dat", L"<InstallPath>", 0, chunk.size() * chunks, crc.value()}};
    std::string payload =
        archive_writer::compress(archive_writer::encode_header(records) + program + uninstaller);
    const std::string compressed_chunk = archive_writer::compress(chunk);
    for (int i = 0; i < chunks; ++i) {
        payload += compressed_chunk;
    }

    std::filesystem::copy_file(InstallerPath(), path,
                               std::filesystem::copy_options::overwrite_existing);
    // The payload in place of the one the installer carries, under its language.
    std::vector<WORD> languages;
    if (HMODULE module =
            ::LoadLibraryExW(InstallerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        languages = resources::LanguagesOf(module, MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134));
        ::FreeLibrary(module);
    }
    HANDLE update = ::BeginUpdateResourceW(path.c_str(), FALSE);
    for (const WORD language : languages) {
        ::UpdateResourceW(update, MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134), language,
                          payload.data(), static_cast<DWORD>(payload.size()));
    }
    EXPECT_FALSE(languages.empty());
    EXPECT_TRUE(::EndUpdateResourceW(update, FALSE));
    return path;
}

// A window's text, or nothing when the window did not answer within 200 ms.
std::optional<std::wstring> text_within_200_ms(HWND window) {
    wchar_t text[4096] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                               SMTO_NORMAL, 200, &copied)) {
        return std::nullopt;
    }
    return std::wstring(text, copied);
}

TEST_F(WizardTest, AnswersAtOnceWhileALargePayloadIsVerified) {
    const std::wstring installer = installer_with_large_payload(
        SpecialFolder(CSIDL_COMMON_APPDATA) + L"\\PlankwiseSetupLarge.exe");
    process = std::make_unique<driver::InstallerProcess>(installer);
    wizard = driver::WaitForDialog(process->Id(), 1005);
    ASSERT_NE(wizard, nullptr);
    Next();
    Next();
    const HWND page = Page();
    driver::Press(wizard, ids::Next);

    // During the verification, messages sent from here are answered within 200 ms,
    // and the transcript already shows its lines.
    int answered = 0;
    int unanswered = 0;
    bool log_shown = false;
    ULONGLONG verification_began = 0;
    for (;;) {
        const auto status = text_within_200_ms(::GetDlgItem(page, ids::Status));
        if (!status) {
            std::printf("unanswered after %d answers\n", answered);
            if (++unanswered == 25) {
                break;
            }
            continue;
        }
        if (*status == L"Preparing Installation...") {
            if (answered++ == 0) {
                verification_began = ::GetTickCount64();
            }
            const auto log = text_within_200_ms(::GetDlgItem(page, ids::Log));
            log_shown = log_shown || (log && log->ends_with(L"Preparing Installation..."));
        } else if (answered > 0 || status->starts_with(L"Copying File")) {
            break;
        }
    }
    std::printf("%d answers during the verification (%.1f s)\n", answered,
                static_cast<double>(::GetTickCount64() - verification_began) / 1000);
    EXPECT_EQ(unanswered, 0);
    EXPECT_GT(answered, 10);
    EXPECT_TRUE(log_shown);

    // The run ends as it always does.
    EXPECT_TRUE(
        driver::WaitUntil([&] { return ButtonEnabled(ids::Exit); }, 300000, process->Handle()));
    const std::wstring log = PageText(ids::Log);
    const std::wstring folder = DefaultInstallFolder();
    const std::wstring expected = L"Preparing Installation...OK\r\n"
                                  L"Copying File  \"" +
                                  folder +
                                  L"\\Plankwise.exe\"...OK\r\n"
                                  L"Copying File  \"" +
                                  folder +
                                  L"\\Uninstall.exe\"...OK\r\n"
                                  L"Copying File  \"" +
                                  folder +
                                  L"\\Large.dat\"...OK\r\n"
                                  L"Shortcuts Creation...OK\r\n";
    EXPECT_NE(log.find(expected), std::wstring::npos) << log;
    EXPECT_TRUE(log.ends_with(L"Installation Data Writing...OK\r\n")) << log;
    EXPECT_TRUE(ExitWithoutQuestion());
    process.reset();
    ::DeleteFileW(installer.c_str());
}

} // namespace
} // namespace vt::test
