/*
 * Wraps a dialog template in a C++ object. DoModal or Create passes the object's pointer to the
 * system, Procedure stores it in DWLP_USER at WM_INITDIALOG and sends each later message to
 * Handle, which calls the virtual hooks OnInitDialog, OnCommand, OnOK, OnCancel and OnMessage.
 * Data moves between controls and members through a DataExchange that DoDataExchange drives in one
 * direction for each UpdateData call. A validation failure throws ExchangeFailed, which UpdateData
 * turns into false. An exception from Handle is reported and ends the root dialog.
 * running_commands_ keeps a command from being entered again by its own click while it pumps
 * messages.
 */
#include "framework/dialog.h"

#include "framework/application.h"
#include "support/format_inserts.h"
#include "support/message_box.h"

#include "framework/callback_boundary.h"
#include "framework/wait_cursor.h"

#include <algorithm>
#include <vector>

namespace vt::fw {
namespace {

// Ends a data exchange whose validation failed.
struct ExchangeFailed {};

// The module that DoModal and Create load templates from: the application's instance once Run has
// set it, else the executable's own module.
HINSTANCE module_instance() {
    const Application* application = Application::Current();
    return application != nullptr && application->Instance() != nullptr
               ? application->Instance()
               : ::GetModuleHandleW(nullptr);
}

// Room for length + 1 characters so GetWindowTextW can write its terminator. The string is then
// cut to the count actually copied, which may be fewer than the reported length; a call that
// returns 0 gives an empty text.
std::wstring window_text(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

// A control that reports DLGC_RADIOBUTTON counts. Failing that, a Button-class window with a radio
// type style counts. A longer class name cut to the 16-character buffer still compares unequal to
// "Button".
bool is_radio_button(HWND control) {
    if ((::SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0) {
        return true;
    }
    wchar_t class_name[16] = {};
    ::GetClassNameW(control, class_name, 16);
    const auto type = ::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    return _wcsicmp(class_name, L"Button") == 0 &&
           (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

} // namespace

// On load, limits the edit to max_length characters (0 means no limit) and sets the text. On save,
// reads the text back; text longer than the limit (put there by other means than typing) brings a
// warning and a failure on the control. Example: a limit of 5 and the text "abcdefg" show "Enter
// no more than 5 characters.". Fail throws, so value keeps its old content.
void DataExchange::Text(int id, std::wstring& value, std::size_t max_length) {
    HWND control = dialog_.Item(id);
    if (!save_) {
        if (max_length > 0) {
            ::SendMessageW(control, EM_LIMITTEXT, max_length, 0);
        }
        ::SetWindowTextW(control, value.c_str());
        return;
    }
    std::wstring text = window_text(control);
    if (max_length > 0 && text.size() > max_length) {
        ShowMessage(
            FormatInserts(L"Enter no more than %1 characters.", {std::to_wstring(max_length)}),
            MB_ICONEXCLAMATION);
        Fail(id);
    }
    value = std::move(text);
}

// Only BST_CHECKED reads as true, so an indeterminate three-state box saves false.
void DataExchange::Check(int id, bool& value) {
    if (save_) {
        value = ::IsDlgButtonChecked(dialog_.Handle(), id) == BST_CHECKED;
    } else {
        ::CheckDlgButton(dialog_.Handle(), id, value ? BST_CHECKED : BST_UNCHECKED);
    }
}

// index is a position among the group's radio buttons, not a control id. Example: a label, then
// radio A, then radio B, with index 1, checks B and unchecks A. On load, an index outside the
// group unchecks every button.
void DataExchange::Radio(int first_id, int& index) {
    // The group: the radio buttons from the first one to the next control with
    // WS_GROUP; labels and other controls in between do not count.
    std::vector<HWND> buttons;
    for (HWND control = dialog_.Item(first_id); control != nullptr;) {
        if (is_radio_button(control)) {
            buttons.push_back(control);
        }
        control = ::GetWindow(control, GW_HWNDNEXT);
        // The group's first control is not tested for WS_GROUP, since the test comes after moving
        // on; the next control that has the style ends the group.
        if (control == nullptr || (::GetWindowLongPtrW(control, GWL_STYLE) & WS_GROUP) != 0) {
            break;
        }
    }
    if (save_) {
        index = -1;
        // When several buttons are checked, the last one wins; -1 remains when none is.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (::SendMessageW(buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
                index = static_cast<int>(i);
            }
        }
    } else {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            ::SendMessageW(buttons[i], BM_SETCHECK,
                           static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

// Focuses the control and selects its whole text so the user can correct it, then throws. Only
// UpdateData catches ExchangeFailed. A missing control still ends the exchange.
void DataExchange::Fail(int id) {
    HWND control = dialog_.Item(id);
    if (control != nullptr) {
        ::SetFocus(control);
        ::SendMessageW(control, EM_SETSEL, 0, -1);
    }
    throw ExchangeFailed{};
}

// With DWLP_USER cleared, Procedure finds no object for WM_DESTROY and WM_NCDESTROY and returns
// FALSE for them.
Dialog::~Dialog() {
    // The derived parts are gone by now: the window hears nothing more from here
    // on, and what its destruction sends goes to the system's dialog procedure.
    Detach();
    Destroy();
}

void Dialog::Detach() noexcept {
    if (window_ != nullptr && ::IsWindow(window_)) {
        ::SetWindowLongPtrW(window_, DWLP_USER, 0);
    }
}

// Blocks until EndDialog and returns the value given to it: IDOK or IDCANCEL from the default
// handlers, -1 after an error in Procedure. The object must outlive the call, since the window
// holds its pointer.
INT_PTR Dialog::DoModal(HWND owner) {
    modal_ = true;
    if (owner == nullptr && Application::Current() != nullptr) {
        owner = Application::Current()->SafeOwner();
    }
    return ::DialogBoxParamW(module_instance(), MAKEINTRESOURCEW(template_id_), owner, &Procedure,
                             reinterpret_cast<LPARAM>(this));
}

// Modeless: returns at once, and false when the window could not be made. The window holds this
// object's pointer until Destroy or the destructor removes it.
bool Dialog::Create(HWND parent) {
    modal_ = false;
    return ::CreateDialogParamW(module_instance(), MAKEINTRESOURCEW(template_id_), parent,
                                &Procedure, reinterpret_cast<LPARAM>(this)) != nullptr;
}

// Only a modeless window is destroyed here. A modal one ends through EndDialog inside the system's
// modal loop, so for it window_ is only forgotten.
void Dialog::Destroy() {
    if (!modal_ && window_ != nullptr && ::IsWindow(window_)) {
        ::DestroyWindow(window_);
    }
    window_ = nullptr;
}

// save true copies the controls into the members, false copies the members into the controls.
// Returns false only for a validation failure; any other exception passes on to Procedure.
bool Dialog::UpdateData(bool save) {
    DataExchange exchange(*this, save);
    try {
        DoDataExchange(exchange);
        return true;
    } catch (const ExchangeFailed&) {
        return false;
    }
}

// A modeless dialog ignores this and stays until Destroy.
void Dialog::EndDialog(INT_PTR result) {
    if (modal_) {
        ::EndDialog(window_, result);
    }
}

// TRUE lets the system give the focus to the first tab-stop control.
bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

// When validation fails, the dialog stays open with the focus on the control that failed.
void Dialog::OnOK() {
    if (UpdateData(true)) {
        EndDialog(IDOK);
    }
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

bool Dialog::OnCommand(WORD, WORD, HWND) {
    return false;
}

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}

namespace details {
namespace {
// A single global for all dialogs, called with each dialog and message before the message is
// handled; null calls nothing.
DialogDispatchObserver dispatch_observer = nullptr;
}
void SetDialogDispatchObserver(DialogDispatchObserver observer) noexcept {
    dispatch_observer = observer;
}
} // namespace details

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<Dialog*>(lparam);
        ::SetWindowLongPtrW(window, DWLP_USER, lparam);
        dialog->window_ = window;
    }
    auto* dialog = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (dialog == nullptr) {
        // Messages that arrive before WM_INITDIALOG, or after Detach or WM_NCDESTROY, get the
        // system's default handling.
        return FALSE;
    }
    if (details::dispatch_observer != nullptr) {
        details::dispatch_observer(dialog, message);
    }
    // Nothing may leave this procedure: an error ends the dialog (and the modal
    // dialog that holds it, for a page) after it has been shown.
    INT_PTR handled = FALSE;
    try {
        handled = dialog->Handle(message, wparam, lparam);
    } catch (...) {
        ReportUnexpectedError(std::current_exception());
        // For a page, the root is the modal host that holds it, so the whole host ends with -1.
        HWND root = ::GetAncestor(window, GA_ROOT);
        ::EndDialog(root != nullptr ? root : window, -1);
        handled = TRUE;
    }
    // The window is gone after this message; clearing both the slot and window_ makes later Detach
    // and Destroy calls do nothing.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->window_ = nullptr;
    }
    return handled;
}

// Handle returns the result of these messages as the procedure's value. For every other message it
// stores the result in DWLP_MSGRESULT and returns TRUE. WM_INITDIALOG is listed, but Handle
// answers it before OnMessage can see it.
bool Dialog::ReturnsResultDirectly(UINT message) noexcept {
    // The messages whose answer the system takes from the procedure's return value
    // rather than from DWLP_MSGRESULT.
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

bool Dialog::CommandRunning(WORD id) const noexcept {
    // running_commands_ is a stack of the commands now being handled; nesting keeps it short.
    return std::find(running_commands_.begin(), running_commands_.end(), id) !=
           running_commands_.end();
}

INT_PTR Dialog::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        return OnInitDialog() ? TRUE : FALSE;
    }
    if (message == WM_COMMAND) {
        const WORD id = LOWORD(wparam);
        const WORD code = HIWORD(wparam);
        // A handler that dispatches messages while it works is not entered again
        // by its own command (a second press of its button while it runs).
        if (code == BN_CLICKED && CommandRunning(id)) {
            return TRUE;
        }
        running_commands_.push_back(id);
        struct Finished {
            std::vector<WORD>& running;
            // Pops on every return and on an exception, so nested commands leave the stack as they
            // found it.
            ~Finished() { running.pop_back(); }
        } finished{running_commands_};
        // A derived handler that returns true also replaces the default OK and Cancel handling.
        if (OnCommand(id, code, reinterpret_cast<HWND>(lparam))) {
            return TRUE;
        }
        if (id == IDOK && code == BN_CLICKED) {
            OnOK();
            return TRUE;
        }
        if (id == IDCANCEL && code == BN_CLICKED) {
            OnCancel();
            return TRUE;
        }
        return FALSE;
    }
    // A long step keeps its hourglass over the dialog when the mouse moves.
    if (message == WM_SETCURSOR && WaitCursor::Show()) {
        ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    LRESULT result = 0;
    if (!OnMessage(message, wparam, lparam, result)) {
        // FALSE hands the message to the system's default dialog processing.
        return FALSE;
    }
    if (ReturnsResultDirectly(message)) {
        return static_cast<INT_PTR>(result);
    }
    ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
    return TRUE;
}

} // namespace vt::fw
