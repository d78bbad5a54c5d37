// The test build's points of the run: with VT_KILL_LOG set, each point is added
// to that file as "number name"; with VT_KILL_AT=N, the process ends without
// warning at the Nth point, as a killed or crashed installer ends.
#include "support/test_point.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace vt {
namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value) : std::wstring();
}

} // namespace

void TestPoint(const char* name) noexcept {
    static const std::wstring log = environment(L"VT_KILL_LOG");
    static const unsigned long kill_at = std::wcstoul(environment(L"VT_KILL_AT").c_str(), nullptr, 10);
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
}

} // namespace vt
