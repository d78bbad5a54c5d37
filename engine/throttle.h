// Something done at most once an interval: the install page's insertions into
// its log, its status line during the extraction, and its looks at the queue.
#pragma once

#include <windows.h>

namespace vt {

class Throttle {
public:
    explicit Throttle(ULONGLONG interval_ms) noexcept : interval_(interval_ms) {}

    // Whether the interval has passed since it was last done.
    [[nodiscard]] bool Due(ULONGLONG now) const noexcept { return now - last_ >= interval_; }
    // It is done now.
    void Done(ULONGLONG now) noexcept { last_ = now; }
    void SetInterval(ULONGLONG interval_ms) noexcept { interval_ = interval_ms; }

private:
    ULONGLONG interval_;
    ULONGLONG last_ = 0;
};

} // namespace vt
