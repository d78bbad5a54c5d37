// The hourglass while a long step runs on the user-interface thread. It stays
// over the dialogs of the thread until the step ends: a step that dispatches
// messages meets mouse moves, and each would put the arrow back through
// WM_SETCURSOR if the dialogs did not answer it while the hourglass is up.
#pragma once

#include <windows.h>

namespace vt::fw {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // While a wait cursor lives: shows the hourglass and gives true, for the
    // dialogs' answer to WM_SETCURSOR. False, doing nothing, otherwise.
    static bool Show() noexcept;

private:
    HCURSOR previous_;
};

} // namespace vt::fw
