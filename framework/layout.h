// Where a dialog's windows go: controls grown to hold their texts, the places a
// template gave them kept to start every new fit from, and a window centred.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vt::fw {

// The texts a control shows at other times than now (by control id), so that it
// has room for them too.
using OtherTexts = std::function<std::vector<std::wstring>(int id)>;

// The height in pixels that a control needs to show the text whole, as the
// control draws it: DrawTextW in the control's own font, word-wrapped at the
// width of the control's text area. 0 for a control that shows no text of its
// own (an edit box, a list, a picture) and for a push button or a group box,
// whose one line does not wrap.
[[nodiscard]] int TextHeightNeeded(HWND control, const std::wstring& text);

// Grows the text controls of a dialog, top to bottom, to hold their texts and the
// other texts they may show: a label or status line gets the lines it needs, a
// check box or radio button wraps its text over more lines. What lies below a
// grown control moves down with it and what encloses it (a group box) grows
// with it. Returns how many pixels the dialog must grow in height.
int FitTexts(HWND dialog, const OtherTexts& others = {});

// The size of a window and the places and styles of its children, taken once and
// put back before every new layout.
class Layout {
public:
    void Remember(HWND window);
    void Restore() const;
    [[nodiscard]] bool Remembered() const noexcept { return window_ != nullptr; }

private:
    struct Child {
        HWND window;
        RECT rect; // in the parent's client coordinates
        LONG_PTR style;
    };
    HWND window_ = nullptr;
    SIZE size_{};
    std::vector<Child> children_;
};

// Moves a window without changing its size so that its centre is the centre of
// `over`, or of the work area of the monitor the window is on when `over` is
// null; it stays inside that work area.
void CenterWindow(HWND window, HWND over);

} // namespace vt::fw
