#include "framework/wait_cursor.h"

namespace vt::fw {
namespace {

// The wait cursors alive; only the user-interface thread makes them.
int waiting = 0;

HCURSOR hourglass() noexcept {
    return ::LoadCursorW(nullptr, IDC_WAIT);
}

} // namespace

WaitCursor::WaitCursor() : previous_(::SetCursor(hourglass())) {
    ++waiting;
}

WaitCursor::~WaitCursor() {
    --waiting;
    ::SetCursor(previous_);
}

bool WaitCursor::Show() noexcept {
    if (waiting == 0) {
        return false;
    }
    ::SetCursor(hourglass());
    return true;
}

} // namespace vt::fw
