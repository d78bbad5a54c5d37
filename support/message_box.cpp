/*
 * Shows the installer's modal message boxes, taking their owner, caption and reading direction
 * from a record of optional callbacks that SetMessageBoxHost copies into one file-level variable.
 * ShowMessage asks MessageBoxOwner, MessageBoxCaption and MessageBoxTypeWithIcon in turn, then
 * hands everything to ShowOwnedMessage, which calls MessageBoxW. Each lookup falls back to the
 * active window, the executable's name or left-to-right reading when the host leaves its callback
 * null, so boxes shown before SetMessageBoxHost use these fallbacks.
 */
#include "support/message_box.h"

#include "support/string_resource.h"

namespace vt {
namespace {

MessageBoxHost current_host;

// Returning FALSE stops EnumThreadWindows at the first window with a caption; a thread with none
// leaves the target HWND as it was.
BOOL CALLBACK find_captioned_window(HWND window, LPARAM data) {
    if ((::GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring executable_name() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    // With no separator, find_last_of gives npos and npos + 1 wraps to 0, keeping the whole path;
    // "C:\Setup\setup.exe" gives "setup.exe", then "setup".
    name.erase(0, name.find_last_of(L"\\/") + 1);
    const auto dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

} // namespace

HWND OwnerFor(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    HWND root = ::GetAncestor(window, GA_ROOTOWNER);
    // GetAncestor returns null for a window without a root owner; the window itself then stands
    // in.
    return ::GetLastActivePopup(root != nullptr ? root : window);
}

HWND ActiveOwner() {
    return OwnerFor(::GetActiveWindow());
}

HWND ThreadWindowOwner() {
    HWND window = ::GetActiveWindow();
    if (window == nullptr) {
        ::EnumThreadWindows(::GetCurrentThreadId(), &find_captioned_window,
                            reinterpret_cast<LPARAM>(&window));
    }
    return OwnerFor(window);
}

HWND MessageBoxOwner() {
    // A host callback is used even when it returns null.
    return current_host.safe_owner != nullptr ? current_host.safe_owner() : ActiveOwner();
}

void SetMessageBoxHost(const MessageBoxHost& host) noexcept {
    current_host = host;
}

UINT MessageBoxTypeWithIcon(UINT type) noexcept {
    if ((type & MB_ICONMASK) != 0) {
        return type;
    }
    // Button sets other than these four, such as Retry/Cancel, get no icon.
    switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
        return type | MB_ICONEXCLAMATION;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return type | MB_ICONQUESTION;
    default:
        return type;
    }
}

std::wstring MessageBoxCaption() {
    std::wstring caption;
    if (current_host.application_name != nullptr) {
        caption = current_host.application_name();
    }
    if (caption.empty() && current_host.version_caption != nullptr) {
        caption = current_host.version_caption();
    }
    return caption.empty() ? executable_name() : caption;
}

int ShowOwnedMessage(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type,
                     std::optional<bool> right_to_left) {
    // An owner's layout alone decides; `right_to_left` counts only without an owner, and the
    // host's callback only when it is not given either.
    if (owner != nullptr) {
        if ((::GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0) {
            type |= MB_RTLREADING;
        }
    } else if (right_to_left
                   ? *right_to_left
                   : current_host.ui_right_to_left != nullptr && current_host.ui_right_to_left()) {
        type |= MB_RTLREADING;
    }
    return ::MessageBoxW(owner, text.c_str(), caption, type);
}

int ShowMessage(const std::wstring& text, UINT type) {
    // The caption is a temporary, and its pointer stays valid until the whole call, MessageBoxW
    // included, has returned.
    return ShowOwnedMessage(MessageBoxOwner(), text, MessageBoxCaption().c_str(),
                            MessageBoxTypeWithIcon(type));
}

int ShowMessage(UINT string_id, UINT type) {
    return ShowMessage(LoadStringResource(string_id), type);
}

} // namespace vt
