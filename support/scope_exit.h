// Runs a clean-up when the scope ends, however it ends: for what no handle owns
// (a device context given back to its window, a state put back).
#pragma once

#include <utility>

namespace vt {

template <class CleanUp>
class ScopeExit {
public:
    explicit ScopeExit(CleanUp clean_up) : clean_up_(std::move(clean_up)) {}
    ~ScopeExit() { clean_up_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    CleanUp clean_up_;
};

} // namespace vt
