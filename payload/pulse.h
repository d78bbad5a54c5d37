// A call back on the calling thread every little while of a long piece of work
// (every chunk or block), so that a caller can keep its windows answering. Empty:
// no calls.
#pragma once

#include <functional>

namespace vt {

using Pulse = std::function<void()>;

} // namespace vt
