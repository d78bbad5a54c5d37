/*
 * Hosts the wizard's six pages in one window and shows one at a time. GoToPage saves the current
 * page's data, skips the folder and shortcut pages outside custom mode, loads the target page,
 * then sets the buttons, the default button and the focus. RefreshTexts, run on open and on each
 * language change, renews every text and calls LayOutPages, which restores the template layout,
 * fits the pages to their texts, stacks them right of the panel and above the separator, and grows
 * the window and its buttons by the extra room. OnOK advances or runs the installation, and
 * running_ keeps Next, Back and Cancel inert while it runs.
 */
#include "wizard/install_dialog.h"

#include "framework/application.h"
#include "framework/layout.h"
#include "lang/localized_string.h"
#include "lang/ui_language.h"
#include "support/message_box.h"
#include "wizard/about_dialog.h"

namespace vt {
namespace {

RECT child_rect(HWND parent, HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int width(const RECT& r) {
    return r.right - r.left;
}

int height(const RECT& r) {
    return r.bottom - r.top;
}

} // namespace

std::wstring AboutItemText() {
    const std::wstring text = LocalizedString(1003, {LocalizedTitle(false)});
    // An empty text means no About item at all.
    if (text.empty()) {
        return text;
    }
    // A right-to-left language gets the ellipsis in front and no mnemonic: "T" becomes "...T"
    // there and "&T..." otherwise.
    return IsRightToLeft(CurrentLanguage()) ? L"..." + text : L"&" + text + L"...";
}

CInstallDlg::CInstallDlg(InstallSession& session)
    : Dialog(TemplateId), session_(session), start_(session), mode_(session), path_(session),
      shortcut_(session), install_(session),
      end_(session), pages_{&start_, &mode_, &path_, &shortcut_, &install_, &end_} {}

// The pages go before the host's window: each destroys its own child window.
CInstallDlg::~CInstallDlg() = default;

bool CInstallDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // There may be no current application.
    if (fw::Application* application = fw::Application::Current()) {
        application->SetMainWindow(Handle());
    }
    ::SetWindowTextW(Handle(), LocalizedTitle(true).c_str());

    // FALSE gives the window's own copy of the menu, which may be changed; Maximize and Size are
    // removed because the window keeps its laid-out size.
    HMENU system_menu = ::GetSystemMenu(Handle(), FALSE);
    if (system_menu != nullptr) {
        const std::wstring about = AboutItemText();
        if (!about.empty()) {
            ::AppendMenuW(system_menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(system_menu, MF_STRING, AboutCommand, about.c_str());
        }
        ::DeleteMenu(system_menu, SC_MAXIMIZE, MF_BYCOMMAND);
        ::DeleteMenu(system_menu, SC_SIZE, MF_BYCOMMAND);
    }
    if (const fw::Application* application = fw::Application::Current();
        application != nullptr && application->Icon() != nullptr) {
        ::SendMessageW(Handle(), WM_SETICON, ICON_BIG,
                       reinterpret_cast<LPARAM>(application->Icon()));
    }

    // Created in the order of their templates, kept in page order.
    for (fw::Page* page : {static_cast<fw::Page*>(&start_), static_cast<fw::Page*>(&mode_),
                           static_cast<fw::Page*>(&path_), static_cast<fw::Page*>(&shortcut_),
                           static_cast<fw::Page*>(&install_), static_cast<fw::Page*>(&end_)}) {
        page->Create(Handle());
    }
    // The texts decide the layout: RefreshTexts lays the pages out for them.
    RefreshTexts();
    // Centered after the layout, so it uses the final size.
    fw::CenterWindow(Handle(), nullptr);
    refreshes_on_language_change_ =
        AddLanguageChangeListener([this](const std::wstring&) { RefreshTexts(); });
    GoToPage(StartPage);
    return false; // GoToPage has set the focus
}

void CInstallDlg::LayOutPages() {
    HWND host = Handle();
    // Every layout starts from the places of the templates: the texts of another
    // language may need less room than those before.
    if (!template_layout_.Remembered()) {
        // The first layout records the templates' places; every later one returns to them.
        template_layout_.Remember(host);
    } else {
        template_layout_.Restore();
    }
    for (fw::Page* page : pages_) {
        page->FitTexts();
    }

    RECT area{};
    ::GetClientRect(host, &area);
    // The pages' area is the client area right of the panel and above the separator.
    area.left = child_rect(host, Item(PanelId)).right;
    area.bottom = child_rect(host, Item(SeparatorId)).top;

    // Every page is moved to the area's corner, and `all` grows to cover the largest; since it
    // starts as the area, dx and dy are never negative. Example: area 300x200, a page 320x180,
    // giving `all` 320x200, dx 20, dy 0.
    RECT all = area;
    for (fw::Page* page : pages_) {
        const RECT rect = child_rect(host, page->Handle());
        ::SetWindowPos(page->Handle(), nullptr, all.left, all.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        const RECT moved{all.left, all.top, all.left + width(rect), all.top + height(rect)};
        ::UnionRect(&all, &all, &moved);
    }
    const int dx = width(all) - width(area);
    const int dy = height(all) - height(area);

    RECT window{};
    ::GetWindowRect(host, &window);
    ::SetWindowPos(host, nullptr, 0, 0, width(window) + dx, height(window) + dy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    for (fw::Page* page : pages_) {
        const RECT rect = child_rect(host, page->Handle());
        ::SetWindowPos(page->Handle(), nullptr, all.left, all.top, width(all), height(all),
                       SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        // Each page grows by its own shortfall: a 300x180 page in a 320x200 `all` gets Grow(20,
        // 20).
        page->Grow(width(all) - width(rect), height(all) - height(rect));
    }
    // The panel grows by dy; the separator moves down by dy and widens by dx; the buttons move
    // down and right.
    fw::ShiftChildWindow(host, Item(PanelId), 0, 0, 0, dy);
    fw::ShiftChildWindow(host, Item(SeparatorId), 0, dy, dx, 0);
    for (int id : {BackId, IDOK, IDCANCEL}) {
        fw::ShiftChildWindow(host, Item(id), dx, dy, 0, 0);
    }
    ::RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool CInstallDlg::NextAllowed() const {
    // Not past the end page, and not from the start page when a newer version is installed.
    return current_page_ < EndPage && !(current_page_ == StartPage &&
                                        session_.existingInstall == ExistingInstall::NewerVersion);
}

bool CInstallDlg::BackAllowed() const {
    // Before completion, Back works from any page after the start; afterwards only from the end
    // page.
    return (current_page_ > StartPage && !session_.installCompleted) || current_page_ > InstallPage;
}

bool CInstallDlg::GoToPage(int target) {
    if (target < StartPage || target > EndPage) {
        return false;
    }
    if (current_page_ != -1) {
        // A page that refuses its data keeps the wizard where it is.
        if (!pages_[current_page_]->UpdateData(true)) {
            return false;
        }
        ::ShowWindow(pages_[current_page_]->Handle(), SW_HIDE);
    }
    int index = target;
    // Outside custom mode the folder and shortcut pages are skipped in the direction of travel;
    // redisplaying the current page skips nothing.
    if (!session_.customMode && target != current_page_) {
        while (index == FolderPage || index == ShortcutPage) {
            index += target > current_page_ ? 1 : -1;
        }
    }
    // Redisplaying the current page keeps its controls as they are.
    if (index != current_page_) {
        pages_[index]->UpdateData(false);
    }
    current_page_ = index;
    ::ShowWindow(pages_[current_page_]->Handle(), SW_SHOW);
    UpdateButtonCaptions();

    ::EnableWindow(Item(BackId), BackAllowed() ? TRUE : FALSE);
    const bool next = NextAllowed();
    ::EnableWindow(Item(IDOK), next ? TRUE : FALSE);
    // Next is the default and has the focus when offered, else Cancel.
    const int focus = next ? IDOK : IDCANCEL;
    ::SendMessageW(Handle(), DM_SETDEFID, static_cast<WPARAM>(focus), 0);
    ::SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(focus)), TRUE);
    // The old default button loses its default look.
    const int other = next ? IDCANCEL : IDOK;
    ::SendMessageW(Item(other), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    return true;
}

void CInstallDlg::UpdateButtonCaptions() {
    // The install page, until the installation completes, has a caption of its own without the
    // arrow.
    const std::wstring next = current_page_ == InstallPage && !session_.installCompleted
                                  ? LocalizedString(1007)
                                  : LocalizedString(1006) + L"  >";
    ::SetDlgItemTextW(Handle(), IDOK, next.c_str());
    ::SetDlgItemTextW(Handle(), BackId, (L"<  " + LocalizedString(1005)).c_str());
    ::SetDlgItemTextW(Handle(), IDCANCEL,
                      LocalizedString(session_.installCompleted ? 1004 : 1002).c_str());
}

void CInstallDlg::UpdateAboutItem() {
    HMENU system_menu = ::GetSystemMenu(Handle(), FALSE);
    if (system_menu == nullptr) {
        return;
    }
    const std::wstring about = AboutItemText();
    ::ModifyMenuW(system_menu, AboutCommand, MF_BYCOMMAND | MF_STRING, AboutCommand, about.c_str());
}

void CInstallDlg::RefreshTexts() {
    ::SetWindowTextW(Handle(), LocalizedTitle(true).c_str());
    UpdateAboutItem();
    UpdateButtonCaptions();
    for (fw::Page* page : pages_) {
        page->RefreshTexts();
    }
    // Last, so the layout fits the texts just set.
    LayOutPages();
}

void CInstallDlg::OnOK() {
    // A Next that is not offered (a posted command, the Enter key) does nothing.
    if (running_ || !NextAllowed()) {
        return;
    }
    // Every page but the install page, and the install page once completed, just advances.
    if (current_page_ != InstallPage || session_.installCompleted) {
        GoToPage(current_page_ + 1);
        return;
    }
    RunInstallation();
}

void CInstallDlg::RunInstallation() {
    for (int id : {BackId, IDOK, IDCANCEL}) {
        ::EnableWindow(Item(id), FALSE);
    }
    running_ = true;
    // Clears running_ even if the installation throws.
    struct Finished {
        bool& running;
        ~Finished() { running = false; }
    } finished{running_};
    session_.installCompleted = install_.RunInstallation();
    running_ = false;
    // Redisplays the page so the captions and enabled buttons follow the result; Cancel comes back
    // afterwards whatever the page allows.
    GoToPage(current_page_);
    ::EnableWindow(Item(IDCANCEL), TRUE);
}

void CInstallDlg::OnCancel() {
    // Esc and the close box reach here too: nothing closes the window while the
    // installation runs.
    if (running_) {
        return;
    }
    // No question once completed, when a newer version is installed, or on the start page when the
    // same version is installed.
    const bool question =
        !session_.installCompleted && session_.existingInstall != ExistingInstall::NewerVersion &&
        !(session_.existingInstall == ExistingInstall::SameVersion && current_page_ == StartPage);
    if (question &&
        ShowMessage(LocalizedString(1110), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        return;
    }
    // The dialog's result tells whether the installation completed.
    EndDialog(session_.installCompleted ? IDOK : IDCANCEL);
}

bool CInstallDlg::OnCommand(WORD id, WORD code, HWND) {
    if (id == BackId && code == BN_CLICKED) {
        if (!running_ && BackAllowed()) {
            GoToPage(current_page_ - 1);
        }
        // A Back click is consumed even when it is not allowed.
        return true;
    }
    return false;
}

bool CInstallDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
    case WM_SYSCOMMAND:
        // The system keeps the low four bits of a system command for itself.
        if ((wparam & 0xFFF0) == AboutCommand) {
            // Owned by the wizard, so the About box centers over it.
            CAboutDlg about;
            about.DoModal(Handle());
            result = 0;
            return true;
        }
        return false;
    case WM_INITMENUPOPUP:
        // The system has prepared the system menu; only the minimized state
        // decides between Minimize and Restore.
        if (HIWORD(lparam) != 0) {
            const bool minimized = ::IsIconic(Handle()) != FALSE;
            HMENU menu = reinterpret_cast<HMENU>(wparam);
            ::EnableMenuItem(menu, SC_MINIMIZE,
                             MF_BYCOMMAND | (minimized ? MF_GRAYED : MF_ENABLED));
            ::EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | (minimized ? MF_ENABLED : MF_GRAYED));
        }
        return false;
    case WM_GETMINMAXINFO: {
        // Maximizing never changes the window: its maximized rectangle is the
        // restored one.
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        // Without a placement the maximized size is left as the system gave it.
        if (::GetWindowPlacement(Handle(), &placement)) {
            const RECT& normal = placement.rcNormalPosition;
            info->ptMaxSize = {normal.right - normal.left, normal.bottom - normal.top};
            info->ptMaxPosition = {normal.left, normal.top};
        }
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

INT_PTR RunWizard(InstallSession& session) {
    CInstallDlg wizard(session);
    // Declared after the wizard, so the main window is cleared when DoModal returns, before the
    // wizard is destroyed.
    struct MainWindow {
        ~MainWindow() {
            if (fw::Application* application = fw::Application::Current()) {
                application->SetMainWindow(nullptr);
            }
        }
    } main_window;
    return wizard.DoModal(nullptr);
}

} // namespace vt
