#include "engine/install_page.h"
#include "engine/work_folder.h"

#include "framework/application.h"
#include "framework/font_context.h"
#include "lang/localized_string.h"
#include "payload/error_translation.h"
#include "support/product_constants.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <cmath>

namespace vt {
namespace {

// Enough for the transcript of a payload of any size: the default limit of an
// edit control ends the text silently after about 30,000 characters.
constexpr WPARAM log_text_limit = 0x7FFFFFFE;

// The shortest time between two insertions into the log while files are
// extracted, and between two file names on the status line.
constexpr ULONGLONG shortest_flush_interval_ms = 250;

// Even asking whether anything waits is a round trip to the window server under
// Wine (about 40 microseconds), and the run asks for every chunk of 4 KB that is
// decompressed: the queue is looked at once its last look is a few milliseconds
// old, which a person cannot tell from every time.
constexpr ULONGLONG dispatch_interval_ms = 8;

int text_width(HDC dc, const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

} // namespace

std::wstring QuotedPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    path.copy(buffer, MAX_PATH - 1);
    ::PathQuoteSpacesW(buffer);
    return buffer;
}

int ProgressPercent(std::uint64_t done, std::uint64_t total) noexcept {
    if (total == 0) {
        return 100;
    }
    const int percent = static_cast<int>(
        std::floor(static_cast<double>(done) / static_cast<double>(total) * 100.0 + 0.5));
    return percent >= 100 && done < total ? 99 : percent;
}

CDlgInstall::CDlgInstall(InstallSession& session)
    : Page(TemplateId), session_(session), log_insertions_(0),
      status_updates_(shortest_flush_interval_ms), queue_looks_(dispatch_interval_ms) {}

// The page's window goes while the whole object is still there.
CDlgInstall::~CDlgInstall() {
    Destroy();
}

bool CDlgInstall::OnInitDialog() {
    Dialog::OnInitDialog();
    progress_ = Item(ProgressId);
    ::SendMessageW(progress_, PBM_SETRANGE32, 0, 100);
    ::ShowWindow(progress_, SW_HIDE);
    ::SendMessageW(Item(LogId), EM_SETLIMITTEXT, log_text_limit, 0);
    return true;
}

void CDlgInstall::DoDataExchange(fw::DataExchange& exchange) {
    log_ = Item(LogId);
    progress_ = Item(ProgressId);
    if (!exchange.Saving() && !session_.installCompleted) {
        RebuildSummary();
    }
}

void CDlgInstall::RebuildSummary() {
    ::SetWindowTextW(log_, L"");
    AppendLog(LocalizedString(1100, {product::LabelWithVersion}) + L"\r\n");
    AppendLog(LocalizedString(1122), true);
    AppendLog(LocalizedString(1123, {QuotedPath(session_.installFolder)}) + L"\r\n");
    if (session_.createMenuShortcut) {
        AppendLog(LocalizedString(1124, {QuotedPath(session_.shortcutFolder)}) + L"\r\n");
    }
    if (session_.createDesktopShortcut) {
        AppendLog(LocalizedString(1125) + L"\r\n");
    }
    // Back to the first line (a bounded number of steps, in case a scroll fails).
    for (int guard = 0; guard < 10000 && ::SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0) != 0;
         ++guard) {
        ::SendMessageW(log_, EM_LINESCROLL, 0, -1);
    }
}

std::vector<std::wstring> CDlgInstall::OtherTexts(int id) const {
    if (id != StatusId) {
        return {};
    }
    return {
        LocalizedString(1114),
        LocalizedString(1117),
        LocalizedString(1118),
        LocalizedString(1119),
        LocalizedString(1131),
        LocalizedString(1106, {LocalizedString(1006)}),
        LocalizedString(1121, {format_failure_code({ERROR_ACCESS_DENIED, std::system_category()})}),
        LocalizedString(1121, {LongestWorkFolderFailureText()})};
}

void CDlgInstall::RefreshTexts() {
    SetStatus(LocalizedString(1108, {LocalizedString(1007)}));
}

void CDlgInstall::Grow(int dx, int dy) {
    ShiftControl(LogId, 0, 0, dx, dy);
    ShiftControl(ProgressId, 0, dy, dx, 0);
    ShiftControl(StatusId, 0, dy, dx, 0);
}

void CDlgInstall::SetStatus(const std::wstring& text) {
    pending_status_.clear();
    ::SetDlgItemTextW(Handle(), StatusId, text.c_str());
}

std::wstring CDlgInstall::FramedLine(const std::wstring& text) const {
    RECT client{};
    ::GetClientRect(log_, &client);
    const LRESULT margins = ::SendMessageW(log_, EM_GETMARGINS, 0, 0);
    int available = client.right - client.left - 2 - LOWORD(margins) - HIWORD(margins);

    const std::wstring spaced = text.empty() ? std::wstring() : L" " + text + L" ";
    int dash = 0;
    {
        const fw::FontContext context(log_, Handle());
        if (!spaced.empty()) {
            available -= text_width(context.Get(), spaced);
        }
        dash = text_width(context.Get(), L"-");
    }

    const int count = dash > 0 && available > 0 ? available / dash : 0;
    std::wstring line;
    if (spaced.empty()) {
        line.assign(static_cast<std::size_t>(count), L'-');
    } else {
        line.assign(static_cast<std::size_t>(count / 2), L'-');
        line += spaced;
        line.append(static_cast<std::size_t>((count + 1) / 2), L'-');
    }
    return line + L"\r\n";
}

void CDlgInstall::AppendLog(const std::wstring& text, bool heading) {
    pending_log_ += text.empty() || heading ? FramedLine(text) : text;
    FlushLog(defer_log_);
}

void CDlgInstall::FlushLog(bool when_due) {
    const ULONGLONG now = ::GetTickCount64();
    // The status line names the latest file a few times a second.
    if (!pending_status_.empty() && (!when_due || status_updates_.Due(now))) {
        ::PathSetDlgItemPathW(Handle(), StatusId, pending_status_.c_str());
        pending_status_.clear();
        status_updates_.Done(now);
    }
    if (pending_log_.empty() || (when_due && !log_insertions_.Due(now))) {
        return;
    }
    log_insertions_.Done(now);
    ::SendMessageW(log_, EM_SETSEL, 0x7FFFFFFF, -1);
    ::SendMessageW(log_, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(log_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pending_log_.c_str()));
    ::SendMessageW(log_, EM_LINESCROLL, 0, 1);
    pending_log_.clear();
    // An insertion costs tens of milliseconds into the visible log under Wine
    // (its scroll bars are drawn again at once), and its cost grows with the
    // text (about 0.1 s at 100,000 lines): the log's share of the run is kept
    // at a tenth.
    log_insertions_.SetInterval(
        std::max(shortest_flush_interval_ms, 9 * (::GetTickCount64() - now)));
}

void CDlgInstall::SetFileStatus(const std::wstring& text) {
    pending_status_ = text;
    FlushLog(defer_log_);
}

void CDlgInstall::DeferLog(bool defer) {
    defer_log_ = defer;
    if (!defer) {
        FlushLog(false);
    }
}

void CDlgInstall::SetProgress(int percent) {
    if (percent != progress_percent_) {
        progress_percent_ = percent;
        ::SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    }
}

void CDlgInstall::DispatchPendingMessages() {
    const ULONGLONG now = ::GetTickCount64();
    if (!queue_looks_.Due(now)) {
        return;
    }
    queue_looks_.Done(now);
    fw::Application::PumpThreadMessages(fw::Application::Current());
}

} // namespace vt
