/*
 * Measures and moves the controls of a dialog. TextHeightNeeded draws a text in calculation mode,
 * in the control's font through FontContext, to find its wrapped height. FitTexts walks the
 * children top to bottom and grows each one that falls short. It pushes down what lies below,
 * stretches what encloses the control, and totals the growth for the caller to add to the dialog.
 * Layout records the window's size and each child's place and style once, so Restore can go back
 * to them before a new fit. CenterWindow places a window inside a monitor's work area.
 */
#include "framework/layout.h"

#include "framework/font_context.h"

#include <algorithm>

namespace vt::fw {
namespace {

bool is_class(HWND window, const wchar_t* name) {
    wchar_t class_name[32] = {};
    ::GetClassNameW(window, class_name, 32);
    return _wcsicmp(class_name, name) == 0;
}

// The button types that draw a box or circle beside a text that can wrap; push buttons and group
// boxes are left out.
bool is_check_or_radio(LONG_PTR style) {
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return true;
    default:
        return false;
    }
}

// The RECT's two corners are mapped as two POINTs from screen coordinates to the parent's client
// coordinates.
RECT rect_in(HWND parent, HWND child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void place(HWND window, const RECT& rect) {
    ::SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

std::wstring window_text(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

} // namespace

int TextHeightNeeded(HWND control, const std::wstring& text) {
    const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
    RECT client{};
    ::GetClientRect(control, &client);
    const FontContext context(control);
    HDC dc = context.Get();
    if (dc == nullptr || text.empty()) {
        return 0;
    }
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
    // The client rectangle starts at 0, so right is the width.
    int width = client.right;
    if (is_class(control, L"Static")) {
        const LONG_PTR type = style & SS_TYPEMASK;
        // Only simple left, centred or right statics wrap; other static types (icons, frames,
        // no-wrap text) report 0.
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT) {
            return 0;
        }
        if ((style & SS_NOPREFIX) != 0) {
            format |= DT_NOPREFIX;
        }
    } else if (is_class(control, L"Button") && is_check_or_radio(style)) {
        // The box and the gap before the text, with room to spare.
        width -= ::MulDiv(13, ::GetDeviceCaps(dc, LOGPIXELSY), 96) + metrics.tmAveCharWidth;
    } else {
        return 0;
    }
    // Example: at 96 dpi with tmAveCharWidth 7, a check box 150 pixels wide leaves 150 - 13 - 7 =
    // 130 pixels for its text. The floor of 1 keeps the width positive for a very narrow control.
    RECT needed{0, 0, std::max(width, 1), 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, format);
    // needed starts at top 0, so bottom is the height.
    return needed.bottom;
}

int FitTexts(HWND dialog, const OtherTexts& others) {
    std::vector<HWND> controls;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        controls.push_back(child);
    }
    // Top to bottom: a control that grows moves those below before they are fitted.
    std::stable_sort(controls.begin(), controls.end(), [dialog](HWND a, HWND b) {
        return rect_in(dialog, a).top < rect_in(dialog, b).top;
    });
    int total = 0;
    for (HWND control : controls) {
        // The current text and the control's other texts are all measured, and the tallest
        // decides.
        std::vector<std::wstring> texts{window_text(control)};
        if (others) {
            const std::vector<std::wstring> more = others(::GetDlgCtrlID(control));
            texts.insert(texts.end(), more.begin(), more.end());
        }
        int needed = 0;
        for (const std::wstring& text : texts) {
            needed = std::max(needed, TextHeightNeeded(control, text));
        }
        RECT client{};
        ::GetClientRect(control, &client);
        // Example: a label 13 pixels high whose text needs 39 grows by 26.
        const int extra = needed - client.bottom;
        if (extra <= 0) {
            continue;
        }
        const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
        // A check box or radio button wraps only with BS_MULTILINE; a simple static wraps already.
        if (is_class(control, L"Button")) {
            ::SetWindowLongPtrW(control, GWL_STYLE, style | BS_MULTILINE);
        }
        // Read afresh from the window, so it includes any move made for a control above.
        const RECT grown = rect_in(dialog, control);
        for (HWND other : controls) {
            if (other == control) {
                continue;
            }
            RECT rect = rect_in(dialog, other);
            // Example: with the grown control at top 40, bottom 53, a control at top 60 moves
            // down; a group box from 30 to 90 that spans it sideways grows; a control beside it
            // (top 40) stays put.
            if (rect.top >= grown.bottom) {
                ::OffsetRect(&rect, 0, extra);
            } else if (rect.top <= grown.top && rect.bottom >= grown.bottom &&
                       rect.left <= grown.left && rect.right >= grown.right) {
                rect.bottom += extra;
            } else {
                continue;
            }
            place(other, rect);
        }
        place(control, {grown.left, grown.top, grown.right, grown.bottom + extra});
        total += extra;
    }
    return total;
}

// size_ is the outer window size, frame included; the children's rectangles are in client
// coordinates.
void Layout::Remember(HWND window) {
    window_ = window;
    RECT rect{};
    ::GetWindowRect(window, &rect);
    size_ = {rect.right - rect.left, rect.bottom - rect.top};
    children_.clear();
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        children_.push_back({child, rect_in(window, child), ::GetWindowLongPtrW(child, GWL_STYLE)});
    }
}

// Does nothing before Remember. Children made after Remember are left where they are.
void Layout::Restore() const {
    if (window_ == nullptr) {
        return;
    }
    ::SetWindowPos(window_, nullptr, 0, 0, size_.cx, size_.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    for (const Child& child : children_) {
        // Only the style bits that a fit changes; the rest (visible, disabled)
        // belong to the dialog's state.
        const LONG_PTR style = ::GetWindowLongPtrW(child.window, GWL_STYLE);
        // The XOR is nonzero only when the present and remembered styles differ in BS_MULTILINE.
        if (((style ^ child.style) & BS_MULTILINE) != 0 && is_class(child.window, L"Button")) {
            ::SetWindowLongPtrW(child.window, GWL_STYLE,
                                (style & ~BS_MULTILINE) | (child.style & BS_MULTILINE));
        }
        place(child.window, child.rect);
    }
}

void CenterWindow(HWND window, HWND over) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(
        ::MonitorFromWindow(over != nullptr ? over : window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    RECT target = work;
    if (over != nullptr) {
        ::GetWindowRect(over, &target);
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Example: a work area from 0 to 1920 and a window 400 wide, with no over, give left = (0 +
    // 1920 - 400) / 2 = 760.
    int left = (target.left + target.right - width) / 2;
    int top = (target.top + target.bottom - height) / 2;
    // min comes before max, so a window wider than the work area lines up with its left or top
    // edge.
    left = std::max<int>(work.left, std::min<int>(left, work.right - width));
    top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
    // The frame is laid out again at the new place: a window moved before it is
    // first shown otherwise keeps its caption unpainted under Wine without a
    // window manager.
    ::SetWindowPos(window, nullptr, left, top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

} // namespace vt::fw
