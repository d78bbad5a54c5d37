// An exception in a handler or callback that the system calls ends the program
// cleanly, in both builds: the error is shown in the installer's error style and
// the process ends with its defined exit code instead of terminating.
#include "framework/callback_boundary.h"
#include "process.h"
#include "support/error_text.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

struct Ending {
    std::wstring shown;
    unsigned long exit_code = 0;
};

Ending run_probe(const wchar_t* mode) {
    vt::test::RunningProcess probe(vt::test::own_folder() + L"\\boundary_probe.exe", {mode});
    if (std::wstring(mode) != L"callback") {
        HWND dialog = static_cast<HWND>(
            vt::test::find_window_of(probe.Id(), L"#32770", L"Framework test", 20000));
        if (dialog != nullptr) {
            ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        }
    }
    Ending ending;
    if (HWND box = static_cast<HWND>(
            vt::test::find_window_of(probe.Id(), L"#32770", L"Boundary probe", 20000))) {
        wchar_t text[512] = {};
        ::GetDlgItemTextW(box, 0xFFFF, text, 512);
        ending.shown = text;
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    ending.exit_code = probe.Wait();
    return ending;
}

constexpr unsigned long unexpected_error_exit =
    static_cast<unsigned long>(vt::fw::ExitUnexpectedError);

TEST(HandlerThatThrows, AWin32ErrorIsShownByItsSystemTextAndEndsTheProgram) {
    const Ending ending = run_probe(L"win32");
    EXPECT_EQ(ending.shown, vt::ErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ending.exit_code, unexpected_error_exit);
}

TEST(HandlerThatThrows, AnyOtherErrorIsShownByItsMessage) {
    const Ending ending = run_probe(L"message");
    EXPECT_EQ(ending.shown, L"The handler failed");
    EXPECT_EQ(ending.exit_code, unexpected_error_exit);
}

TEST(HandlerThatThrows, AThrownHresultIsShownByItsSystemText) {
    const Ending ending = run_probe(L"hresult");
    EXPECT_EQ(ending.shown, vt::ErrorText(static_cast<DWORD>(E_OUTOFMEMORY)));
    EXPECT_EQ(ending.exit_code, unexpected_error_exit);
}

// A callback that fails inside a dialog opened by another: after the error is
// shown, both dialogs end and so does the program.
TEST(CallbackThatThrows, InsideNestedDialogsEndsEveryModalLoopAndTheProgram) {
    vt::test::RunningProcess probe(vt::test::own_folder() + L"\\boundary_probe.exe", {L"nested"});
    HWND outer = static_cast<HWND>(
        vt::test::find_window_of(probe.Id(), L"#32770", L"Framework test", 20000));
    ASSERT_NE(outer, nullptr);
    ::PostMessageW(outer, WM_COMMAND, IDOK, 0);
    // The inner dialog: the probe's other window with the same caption.
    HWND inner = nullptr;
    for (int attempt = 0; attempt < 2000 && inner == nullptr; ++attempt) {
        HWND found = static_cast<HWND>(
            vt::test::find_window_of(probe.Id(), L"#32770", L"Framework test", 20000));
        HWND owner = found != nullptr ? ::GetWindow(found, GW_OWNER) : nullptr;
        inner = owner == outer ? found : nullptr;
        if (inner == nullptr) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    ASSERT_NE(inner, nullptr) << "the inner dialog did not open";
    ::PostMessageW(inner, WM_COMMAND, IDOK, 0);
    HWND box = static_cast<HWND>(
        vt::test::find_window_of(probe.Id(), L"#32770", L"Boundary probe", 20000));
    ASSERT_NE(box, nullptr) << "the error was not shown";
    wchar_t text[512] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 512);
    EXPECT_STREQ(text, L"The handler failed");
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(probe.Wait(20000), unexpected_error_exit) << "the dialogs went on after the error";
}

TEST(CallbackThatThrows, AnEnumerationCallbackStopsTheEnumerationAndEndsTheProgram) {
    const Ending ending = run_probe(L"callback");
    EXPECT_EQ(ending.shown, L"The handler failed");
    EXPECT_EQ(ending.exit_code, unexpected_error_exit);
}

} // namespace
