/*
 * Starts every fit of a page's texts from its template layout. The first FitTexts records the page
 * as it stands; each later one restores that record. The shared FitTexts then grows the controls,
 * and the page grows in height by the same total. ShiftControl and ShiftChildWindow move and
 * resize a child in its parent's client coordinates for the pages' Grow.
 */
#include "framework/page.h"

namespace vt::fw {

// The child's screen rectangle is mapped into the parent's client coordinates before the shift is
// added.
void ShiftChildWindow(HWND parent, HWND child, int dx, int dy, int grow_x, int grow_y) {
    if (child == nullptr) {
        return;
    }
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    ::SetWindowPos(child, nullptr, rect.left + dx, rect.top + dy, rect.right - rect.left + grow_x,
                   rect.bottom - rect.top + grow_y, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void Page::FitTexts() {
    // The layout at the first call is what every later call returns to.
    if (!template_layout_.Remembered()) {
        template_layout_.Remember(Handle());
    } else {
        template_layout_.Restore();
    }
    // The virtual OtherTexts lets a derived page reserve room for texts it shows later. The page
    // grows in height only; its width stays as it is.
    const int extra = fw::FitTexts(Handle(), [this](int id) { return OtherTexts(id); });
    if (extra > 0) {
        RECT rect{};
        ::GetWindowRect(Handle(), &rect);
        ::SetWindowPos(Handle(), nullptr, 0, 0, rect.right - rect.left,
                       rect.bottom - rect.top + extra,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}

std::vector<std::wstring> Page::OtherTexts(int) const {
    return {};
}

void Page::ShiftControl(int id, int dx, int dy, int grow_x, int grow_y) const {
    ShiftChildWindow(Handle(), Item(id), dx, dy, grow_x, grow_y);
}

} // namespace vt::fw
