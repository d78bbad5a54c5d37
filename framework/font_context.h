// A window's device context with a window's font selected, for measuring texts;
// the font and the context are given back when it goes.
#pragma once

#include <windows.h>

namespace vt::fw {

class FontContext {
public:
    // The context of `window` with the font of `font_of` (the window's own when
    // none is given).
    explicit FontContext(HWND window, HWND font_of = nullptr)
        : window_(window), dc_(::GetDC(window)) {
        const auto font = reinterpret_cast<HGDIOBJ>(
            ::SendMessageW(font_of != nullptr ? font_of : window, WM_GETFONT, 0, 0));
        if (dc_ != nullptr && font != nullptr) {
            previous_ = ::SelectObject(dc_, font);
        }
    }
    ~FontContext() {
        if (dc_ == nullptr) {
            return;
        }
        if (previous_ != nullptr) {
            ::SelectObject(dc_, previous_);
        }
        ::ReleaseDC(window_, dc_);
    }
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;

    [[nodiscard]] HDC Get() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

} // namespace vt::fw
