// Named points of the installation run where a test build may end the process
// without warning, to prove that an interrupted run is undone at the next start,
// or fail there as a handler that throws fails. The shipped program links the
// definition in test_point.cpp, which does nothing; the test build of the
// installer links one of its own in its place.
#pragma once

namespace vt {

void TestPoint(const char* name);

} // namespace vt
