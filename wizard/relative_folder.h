// A folder named relative to another, as the pages show it.
#pragma once

#include <optional>
#include <string>

namespace vt {

// `to` relative to `from` (both folders), without "." and ".." steps that cancel
// out: empty when they are the same folder, none when no relative path leads
// there (another drive, or a path too long).
[[nodiscard]] std::optional<std::wstring> RelativeFolder(const std::wstring& from,
                                                         const std::wstring& to);

} // namespace vt
