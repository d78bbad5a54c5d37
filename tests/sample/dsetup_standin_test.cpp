// The DirectX setup stand-in: its exports, as the installer loads and calls them.
#include "process.h"
#include "support/unique_handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using GetVersionFn = INT(WINAPI*)(DWORD*, DWORD*);
using Callback = DWORD(WINAPI*)(DWORD, DWORD, LPSTR, LPSTR, void*);
using SetCallbackFn = INT(WINAPI*)(Callback);
using SetupFn = INT(WINAPI*)(HWND, LPWSTR, DWORD);

// Counts only the callbacks whose reason is 18. It is shared by every test in this file, so each
// test sets it to zero just before the setup call it measures.
int progress_calls = 0;
DWORD WINAPI on_setup(DWORD reason, DWORD, LPSTR, LPSTR, void*) {
    // Any other reason is answered in the same way but is not counted. Returning 1 lets the setup
    // go on, while cancel_setup below answers IDCANCEL to stop it.
    progress_calls += reason == 18 ? 1 : 0;
    return 1;
}

template <class Fn>
Fn find(HMODULE module, const char* name) {
    // GetProcAddress gives null when the library lacks the export. The cast through void* turns
    // its result into the typed pointer, so callers check for null before they call.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The folder of the build's sample programs, as a full path.
std::wstring sample_folder() {
    wchar_t full[MAX_PATH] = {};
    ::GetFullPathNameW((vt::test::own_folder() + L"\\..\\sample").c_str(), MAX_PATH, full, nullptr);
    return full;
}

class DirectXSetupStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is a full one, so LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look for the
        // library's own dependencies in its folder first.
        module_.reset(::LoadLibraryExW((sample_folder() + L"\\DSETUP.dll").c_str(), nullptr,
                                       LOAD_WITH_ALTERED_SEARCH_PATH));
        ASSERT_TRUE(module_);
    }
    void TearDown() override {
        for (const wchar_t* name : {L"VT_DSETUP_VERSION", L"VT_DSETUP_REVISION",
                                    L"VT_DSETUP_RESULT", L"VT_DSETUP_PROGRESS"}) {
            ::SetEnvironmentVariableW(name, nullptr);
        }
    }
    vt::unique_module module_;
};

TEST_F(DirectXSetupStandIn, ReportsTheMinimumVersionByDefault) {
    const auto get_version = find<GetVersionFn>(module_.get(), "DirectXSetupGetVersion");
    ASSERT_NE(get_version, nullptr);
    DWORD version = 0, revision = 0;
    EXPECT_NE(get_version(&version, &revision), 0);
    // With no variable set, the call reports version 0x00040009 and revision 0x387. Setting
    // VT_DSETUP_REVISION to "386" gives 0x386 on the next call, so the text is read as hexadecimal
    // each time the function runs.
    EXPECT_EQ(version, 0x00040009u);
    EXPECT_EQ(revision, 0x387u);
    ::SetEnvironmentVariableW(L"VT_DSETUP_REVISION", L"386");
    get_version(&version, &revision);
    EXPECT_EQ(revision, 0x386u);
}

TEST_F(DirectXSetupStandIn, CallsBackWithProgressAndReturnsTheChosenResult) {
    const auto set_callback = find<SetCallbackFn>(module_.get(), "DirectXSetupSetCallback");
    const auto setup = find<SetupFn>(module_.get(), "DirectXSetupW");
    ASSERT_NE(set_callback, nullptr);
    ASSERT_NE(setup, nullptr);
    set_callback(&on_setup);
    progress_calls = 0;
    std::wstring folder = sample_folder();
    EXPECT_EQ(setup(nullptr, folder.data(), 0x00010018), 0);
    EXPECT_EQ(progress_calls, 5);
    ::SetEnvironmentVariableW(L"VT_DSETUP_RESULT", L"-9");
    ::SetEnvironmentVariableW(L"VT_DSETUP_PROGRESS", L"2");
    progress_calls = 0;
    EXPECT_EQ(setup(nullptr, folder.data(), 0x00010018), -9);
    EXPECT_EQ(progress_calls, 2);
}

// The setup takes its packages from the folder it is given, which is where the
// installer placed the library, and installs what the flags name.
TEST_F(DirectXSetupStandIn, FailsForAnotherFolderOrOtherFlags) {
    const auto setup = find<SetupFn>(module_.get(), "DirectXSetupW");
    ASSERT_NE(setup, nullptr);
    std::wstring own = sample_folder() + L"\\";
    // A trailing backslash still names the library's own folder.
    EXPECT_EQ(setup(nullptr, own.data(), 0x00010018), 0);
    wchar_t other[] = L"C:\\Temp";
    // Another folder and a null folder both give -3.
    EXPECT_EQ(setup(nullptr, other, 0x00010018), -3);
    EXPECT_EQ(setup(nullptr, nullptr, 0x00010018), -3);
    EXPECT_EQ(setup(nullptr, own.data(), 0x00010000), -4); // the core alone
    // Flags that differ from 0x00010018 in either direction give -4. Here 0x00010000 lacks 0x18,
    // and the second call adds the extra bit 0x20.
    EXPECT_EQ(setup(nullptr, own.data(), 0x00010018 | 0x00000020), -4);
}

// Counts every call, whatever the reason, and answers IDCANCEL.
DWORD WINAPI cancel_setup(DWORD, DWORD, LPSTR, LPSTR, void*) {
    ++progress_calls;
    return IDCANCEL;
}

// A callback that answers IDCANCEL ends the setup at once.
TEST_F(DirectXSetupStandIn, StopsWhenTheCallbackCancels) {
    const auto set_callback = find<SetCallbackFn>(module_.get(), "DirectXSetupSetCallback");
    const auto setup = find<SetupFn>(module_.get(), "DirectXSetupW");
    ASSERT_NE(setup, nullptr);
    set_callback(&cancel_setup);
    progress_calls = 0;
    std::wstring folder = sample_folder();
    // The run returns -16 after a single callback, so the first IDCANCEL ends it.
    EXPECT_EQ(setup(nullptr, folder.data(), 0x00010018), -16);
    EXPECT_EQ(progress_calls, 1);
}

} // namespace
