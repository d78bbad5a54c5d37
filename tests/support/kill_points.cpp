// The test build's points of the run: with VT_KILL_LOG set, each point is added
// to that file as "number name"; with VT_KILL_AT=N, the process ends without
// warning at the Nth point, as a killed or crashed installer ends. With
// VT_THROW_AT=name, the first point of that name throws, as a handler of the
// system's that fails at that point throws (the point must lie in such a
// handler); with VT_FAIL_AT=name, it reports the error as a window procedure that
// failed while the run dispatched its messages at that point has reported it.
#include "support/test_point.h"

#include "framework/callback_boundary.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

namespace vt {
namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value) : std::wstring();
}

} // namespace

void TestPoint(const char* name) {
    static const std::wstring log = environment(L"VT_KILL_LOG");
    static const unsigned long kill_at =
        std::wcstoul(environment(L"VT_KILL_AT").c_str(), nullptr, 10);
    static unsigned long count = 0;
    ++count;
    if (!log.empty()) {
        if (FILE* file = _wfopen(log.c_str(), L"a")) {
            std::fprintf(file, "%lu %s\n", count, name);
            std::fclose(file);
        }
    }
    if (count == kill_at) {
        ::TerminateProcess(::GetCurrentProcess(), 99);
    }
    static const std::wstring throw_at = environment(L"VT_THROW_AT");
    static const std::wstring fail_at = environment(L"VT_FAIL_AT");
    static bool failed = false;
    const std::wstring here(name, name + std::strlen(name));
    if (!failed && here == throw_at) {
        failed = true;
        throw std::runtime_error("A window procedure failed");
    }
    if (!failed && here == fail_at) {
        failed = true;
        fw::ReportUnexpectedError(
            std::make_exception_ptr(std::runtime_error("A window procedure failed")));
    }
}

} // namespace vt
