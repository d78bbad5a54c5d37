/*
 * Drives another process's windows from outside. InstallerProcess starts a program with this
 * process's environment plus added entries and owns its process handle. WaitUntil is the polling
 * core used by the dialog searches and by PressForNextPage. It wakes on window events through a
 * per-thread event hook, on process end, or at most every 25 ms. The control helpers act on
 * controls by id using standard messages, mostly SendMessageTimeoutW with SMTO_ABORTIFHUNG so a
 * hung installer cannot block the test forever. Capture saves a window's on-screen pixels as a
 * 24-bit bitmap file.
 */
#include "wizard_driver.h"

#include "support/scope_exit.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vt::driver {
namespace {

// Carries the search criteria into the enumeration callback and its result out. `except` is a
// reference, so the vector must outlive the EnumWindows call.
struct FindDialog {
    DWORD process_id;
    int control;
    const std::vector<HWND>& except;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first match, so only the first visible dialog of the
// process, in enumeration order, that has the wanted control (any control when `control` is 0) and
// is not in `except` is found. Class names longer than the 16-character buffer are truncated, and
// they then fail the comparison.
BOOL CALLBACK find_dialog(HWND window, LPARAM data) {
    auto* find = reinterpret_cast<FindDialog*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != find->process_id || !::IsWindowVisible(window) ||
        std::find(find->except.begin(), find->except.end(), window) != find->except.end()) {
        return TRUE;
    }
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (std::wcscmp(name, L"#32770") != 0) {
        return TRUE;
    }
    if (find->control != 0 && ::GetDlgItem(window, find->control) == nullptr) {
        return TRUE;
    }
    find->found = window;
    return FALSE;
}

HWND find_dialog_now(DWORD process_id, int control, const std::vector<HWND>& except) {
    FindDialog find{process_id, control, except, nullptr};
    ::EnumWindows(&find_dialog, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// Any change of a window anywhere wakes the waiting thread.
void CALLBACK window_changed(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {}

// An out-of-context hook delivers its events through the hooking thread's message queue. The empty
// callback therefore exists only so that any window change makes MsgWaitForMultipleObjects in
// WaitUntil return. The hook belongs to the thread that created it.
struct EventHook {
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &window_changed, 0, 0,
                                           WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    ~EventHook() {
        if (hook != nullptr) {
            ::UnhookWinEvent(hook);
        }
    }
};

using unique_environment = vt::unique_handle<wchar_t*, &::FreeEnvironmentStringsW>;
using unique_dc = vt::unique_handle<HDC, &::DeleteDC>;
using unique_bitmap = vt::unique_handle<HBITMAP, &::DeleteObject>;

} // namespace

// Starts from a copy of this process's environment. For each added "NAME=value", entries whose
// text begins with "NAME=", compared case-insensitively, are removed before the new entry is
// appended. For example, "path=x" replaces "Path=…". An added entry with no '=' gives an empty
// name, and that removes every inherited entry.
InstallerProcess::InstallerProcess(const std::wstring& program,
                                   const std::vector<std::wstring>& environment,
                                   const std::wstring& arguments) {
    // The environment block: this process's, with the given entries added.
    std::vector<std::wstring> entries;
    if (const unique_environment block{::GetEnvironmentStringsW()}) {
        for (const wchar_t* entry = block.get(); *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            entries.emplace_back(entry);
        }
    }
    for (const std::wstring& added : environment) {
        const std::wstring name = added.substr(0, added.find(L'=') + 1);
        std::erase_if(entries, [&](const std::wstring& e) {
            return _wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0;
        });
        entries.push_back(added);
    }
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    // The extra null ends the block, which must finish with two nulls.
    block += L'\0';

    // The program is quoted so a path with spaces stays one argument. CreateProcessW may write
    // into the command line, which is why a writable buffer is passed.
    std::wstring command = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        command += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // If the start fails, the object keeps no process handle, so Running returns false and Wait
    // returns -1.
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info)) {
        return;
    }
    // The thread handle is closed when this scope ends. Waiting up to 10 s for input idle lets the
    // first dialog search begin once the installer is ready for input.
    const vt::unique_kernel thread(info.hThread);
    process_.reset(info.hProcess);
    id_ = info.dwProcessId;
    ::WaitForInputIdle(process_.get(), 10000);
}

// A still-running process is killed with exit code 1, and the destructor waits up to 10 s for it
// to end.
InstallerProcess::~InstallerProcess() {
    if (Running()) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), 10000);
    }
}

bool InstallerProcess::Running() const {
    return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

// Returns the exit code, STILL_ACTIVE if the process is still running when the timeout passes, or
// -1 cast to DWORD if it never started.
DWORD InstallerProcess::Wait(DWORD timeout_ms) {
    if (!process_) {
        return static_cast<DWORD>(-1);
    }
    ::WaitForSingleObject(process_.get(), timeout_ms);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
}

namespace {
// Each WaitUntil call reads this switch and creates or drops its own thread's hook to match.
std::atomic<bool> wake_on_events{true};
}

void WakeOnWindowEvents(bool wake) noexcept {
    wake_on_events = wake;
}

// ready is checked before any timing, so a condition that is already true returns at once, even
// with a zero timeout.
bool WaitUntil(const std::function<bool()>& ready, DWORD timeout_ms, HANDLE process) {
    static thread_local std::unique_ptr<EventHook> hook;
    if (wake_on_events && !hook) {
        hook = std::make_unique<EventHook>();
    } else if (!wake_on_events && hook) {
        hook.reset();
    }
    const ULONGLONG end = ::GetTickCount64() + timeout_ms;
    for (;;) {
        if (ready()) {
            return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) {
            return false;
        }
        // Woken by a window event (delivered as a message to this thread) or by
        // the end of the process; a short ceiling covers changes that send none.
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(end - now, 25));
        const DWORD count = process != nullptr ? 1 : 0;
        // With count 0 the handle pointer is ignored, so only messages, events or the ceiling wake
        // the wait.
        const DWORD woke = ::MsgWaitForMultipleObjects(count, &process, FALSE, wait, QS_ALLINPUT);
        MSG message;
        // Draining the queue dispatches the hook's events and leaves the next wait blocking on new
        // input only.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
        }
        // Once the process has ended, nothing will change any more, so the condition gets one last
        // check instead of waiting out the timeout.
        if (count == 1 && woke == WAIT_OBJECT_0) {
            return ready();
        }
    }
}

HWND WaitForDialog(DWORD process_id, int with_control, DWORD timeout_ms) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = find_dialog_now(process_id, with_control, {})) != nullptr; },
              timeout_ms);
    return found;
}

// `except` is taken by value so it lives as long as the search that refers to it.
HWND WaitForOtherDialog(DWORD process_id, std::vector<HWND> except, DWORD timeout_ms) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = find_dialog_now(process_id, 0, except)) != nullptr; },
              timeout_ms);
    return found;
}

// The length is asked for first, then the text, each with a 5 s limit. The buffer has room for the
// terminator. Trimming to the smaller of the two counts drops the null, cuts text that grew
// between the calls, and gives an empty string when a send fails.
std::wstring Text(HWND window) {
    if (window == nullptr) {
        return {};
    }
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, 5000, &got);
    text.resize(std::min<std::size_t>(got, length));
    return text;
}

std::wstring ItemText(HWND dialog, int id) {
    return Text(::GetDlgItem(dialog, id));
}

std::wstring MessageBoxText(HWND box) {
    return ItemText(box, 0xFFFF);
}

bool Enabled(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    return control != nullptr && ::IsWindowEnabled(control);
}

bool Checked(HWND dialog, int id) {
    return ::SendMessageW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Posts the click notification that the button itself would send, so the caller returns at once
// even if the handler opens a modal box.
void Press(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// BM_CLICK toggles the button, so it is sent only when the state differs. The dialog then gets its
// normal click notification.
void SetCheck(HWND dialog, int id, bool checked) {
    if (Checked(dialog, id) != checked) {
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000,
                              &ignored);
    }
}

void Type(HWND dialog, int id, const std::wstring& text) {
    ::SendMessageW(::GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Moves the tree's selection to the parent of the selected item. Returns false when nothing is
// selected, the item has no parent, or the selection fails.
bool SelectParentInTree(HWND tree) {
    DWORD_PTR selected = 0;
    DWORD_PTR parent = 0;
    DWORD_PTR done = 0;
    ::SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_ABORTIFHUNG, 5000, &selected);
    if (selected != 0) {
        ::SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_PARENT, static_cast<LPARAM>(selected),
                              SMTO_ABORTIFHUNG, 5000, &parent);
    }
    return parent != 0 &&
           ::SendMessageTimeoutW(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(parent),
                                 SMTO_ABORTIFHUNG, 5000, &done) != 0 &&
           done != 0;
}

std::vector<LPARAM> ComboItemData(HWND dialog, int id) {
    // An extended combo box answers CB_GETITEMDATA with the data of its item.
    HWND combo = ::GetDlgItem(dialog, id);
    std::vector<LPARAM> items;
    const auto count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        items.push_back(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    }
    return items;
}

// Returns CB_ERR (-1) when nothing is selected.
int ComboSelection(HWND dialog, int id) {
    return static_cast<int>(::SendMessageW(::GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0));
}

// CB_SETCURSEL sends no notification, so CBN_SELCHANGE is posted to let the dialog react as it
// would to a user's pick. When no item carries `data`, the selection is left unchanged.
bool PickByData(HWND dialog, int id, LPARAM data) {
    HWND combo = ::GetDlgItem(dialog, id);
    const std::vector<LPARAM> items = ComboItemData(dialog, id);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == data) {
            ::SendMessageW(combo, CB_SETCURSEL, i, 0);
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(combo));
            return true;
        }
    }
    return false;
}

// Pages are dialog-class children of the host. The first visible one in z-order is taken as the
// current page.
HWND VisiblePage(HWND wizard) {
    for (HWND child = ::GetWindow(wizard, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        ::GetClassNameW(child, name, 16);
        if (std::wcscmp(name, L"#32770") == 0 && ::IsWindowVisible(child)) {
            return child;
        }
    }
    return nullptr;
}

// Succeeds only when a visible page different from the one before the press appears. Returns null
// when that does not happen before the timeout.
HWND PressForNextPage(HWND wizard, int id, DWORD timeout_ms) {
    HWND before = VisiblePage(wizard);
    HWND now = nullptr;
    Press(wizard, id);
    WaitUntil([&] { return (now = VisiblePage(wizard)) != nullptr && now != before; }, timeout_ms);
    return now != before ? now : nullptr;
}

// The WM_NULL round trip returns only after the target's thread has handled the messages queued
// ahead of it.
void Settle(HWND window) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

// The window is redrawn and settled, then the screen area under its rectangle is copied, so
// anything covering it is captured too.
bool Capture(HWND window, const std::wstring& path) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle(window);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    HDC screen = ::GetDC(nullptr);
    const vt::ScopeExit release_screen([screen] { ::ReleaseDC(nullptr, screen); });
    const unique_dc memory(::CreateCompatibleDC(screen));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes the bitmap bottom-up, which is the row order the file format
    // expects.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const unique_bitmap bitmap(
        ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap) {
        return false;
    }
    const HGDIOBJ previous = ::SelectObject(memory.get(), bitmap.get());
    // put_back is declared after `bitmap`, so it runs first and deselects the bitmap before the
    // bitmap and the DC are deleted.
    const vt::ScopeExit put_back([&] { ::SelectObject(memory.get(), previous); });
    ::BitBlt(memory.get(), 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    // GdiFlush above makes the copy complete before `bits` is read. Rows are padded to 4 bytes: a
    // width of 101 gives 303 bytes, which rounds up to 304.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD image_size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // A 24-bit bitmap has no palette, so the pixels start right after the two headers.
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + image_size;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), image_size);
    return static_cast<bool>(out);
}

} // namespace vt::driver
