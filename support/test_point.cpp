// Kept in a file of its own: a program that defines TestPoint itself never pulls
// this one from the library.
#include "support/test_point.h"

namespace vt {

void TestPoint(const char*) {}

} // namespace vt
