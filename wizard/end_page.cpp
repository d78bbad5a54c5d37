/*
 * The end page's result text appears only once the installation has completed. RefreshTexts
 * empties it and restates the status line, OtherTexts reports the result text so layout can
 * reserve room for it even while the control is blank, and Grow stretches the result and moves the
 * status line down.
 */
#include "wizard/end_page.h"

#include "lang/localized_string.h"

namespace vt {

CDlgEnd::~CDlgEnd() {
    Destroy();
}

void CDlgEnd::DoDataExchange(fw::DataExchange& exchange) {
    // Only when loading the controls, not when saving them.
    if (!exchange.Saving() && session_.installCompleted) {
        ::SetDlgItemTextW(Handle(), ResultId, LocalizedString(1120).c_str());
    }
}

std::vector<std::wstring> CDlgEnd::OtherTexts(int id) const {
    if (id != ResultId) {
        return {};
    }
    return {LocalizedString(1120)};
}

void CDlgEnd::RefreshTexts() {
    ::SetDlgItemTextW(Handle(), ResultId, L"");
    ::SetDlgItemTextW(Handle(), StatusId, LocalizedString(1107, {LocalizedString(1004)}).c_str());
}

void CDlgEnd::Grow(int dx, int dy) {
    ShiftControl(ResultId, 0, 0, dx, dy);
    // The status line moves down by dy and widens by dx, staying below the result text, which
    // takes all the growth.
    ShiftControl(StatusId, 0, dy, dx, 0);
}

} // namespace vt
