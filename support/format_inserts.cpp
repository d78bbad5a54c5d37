#include "support/format_inserts.h"

#include "support/unique_handle.h"

#include <windows.h>

#include <vector>

namespace vt {
namespace {

// A text that the system allocated for FormatMessageW.
using unique_local_text = unique_handle<wchar_t*, &::LocalFree>;

} // namespace

std::wstring FormatInserts(const std::wstring& format,
                           std::initializer_list<std::wstring> inserts) {
    if (format.empty()) {
        return {};
    }
    // Nine arguments at most; the ones not given are empty.
    std::vector<DWORD_PTR> arguments;
    for (const auto& insert : inserts) {
        arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
    }
    arguments.resize(9, reinterpret_cast<DWORD_PTR>(L""));
    unique_local_text text;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        format.c_str(), 0, 0, reinterpret_cast<wchar_t*>(text.put()), 0,
        reinterpret_cast<va_list*>(arguments.data()));
    if (length == 0 || !text) {
        return format;
    }
    return std::wstring(text.get(), length);
}

} // namespace vt
