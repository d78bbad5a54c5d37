#include "wizard/about_dialog.h"

#include "app/existing_install.h"
#include "app/version_info.h"
#include "framework/layout.h"
#include "lang/localized_string.h"
#include "support/format_inserts.h"

namespace vt {

bool CAboutDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    std::wstring format = LocalizedString(1003);
    if (format.empty()) {
        const int length = ::GetWindowTextLengthW(Handle());
        // One more character than the text for GetWindowTextW's terminating null; the next resize
        // trims to the count actually copied, so a failed call leaves an empty format.
        format.resize(static_cast<std::size_t>(length) + 1);
        format.resize(
            static_cast<std::size_t>(::GetWindowTextW(Handle(), format.data(), length + 1)));
    }
    ::SetWindowTextW(Handle(), FormatInserts(format, {LocalizedTitle(false)}).c_str());

    const VersionInfo own = VersionInfo::OfRunningExecutable();
    if (const std::wstring version = VersionDisplayText(own); !version.empty()) {
        ::SetDlgItemTextW(Handle(), VersionId, version.c_str());
    }
    if (const std::wstring copyright = own.String(L"LegalCopyright"); !copyright.empty()) {
        ::SetDlgItemTextW(Handle(), CopyrightId, copyright.c_str());
    }
    ::SetDlgItemTextW(Handle(), IDOK, LocalizedString(1001).c_str());

    // Room for every text, then the middle of the wizard that opened it.
    if (const int extra = fw::FitTexts(Handle()); extra > 0) {
        // Only the height grows, by the room FitTexts reports; the width and position stay.
        RECT rect{};
        ::GetWindowRect(Handle(), &rect);
        ::SetWindowPos(Handle(), nullptr, 0, 0, rect.right - rect.left,
                       rect.bottom - rect.top + extra, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Centering comes after the resize so that it uses the final size.
    fw::CenterWindow(Handle(), ::GetWindow(Handle(), GW_OWNER));
    return true;
}

} // namespace vt
