// An executable's resources as a whole: copied out, and written back as its
// whole resource set (removing a single resource is not honoured everywhere:
// Wine keeps it). The payload tool's embed and the tests use it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace vt::resources {

// One resource, copied out. Its type and name are kept as the resource functions
// take them: "#N" for a number, the text otherwise.
struct Resource {
    std::wstring type;
    std::wstring name;
    WORD language = 0;
    std::string data;

    [[nodiscard]] static Resource Of(LPCWSTR type, LPCWSTR name, WORD language, std::string data);
    [[nodiscard]] bool Is(LPCWSTR of_type, LPCWSTR of_name = nullptr) const;
};

// Every resource of the module; none when one could not be read.
[[nodiscard]] std::optional<std::vector<Resource>> ResourcesOf(HMODULE module) noexcept;

// The languages under which the module carries the resource.
[[nodiscard]] std::vector<WORD> LanguagesOf(HMODULE module, LPCWSTR type, LPCWSTR name) noexcept;

// Makes `resources` the whole resource set of the executable at `path`; false
// when the system refuses (the file then keeps its resources).
[[nodiscard]] bool WriteResources(const std::wstring& path,
                                  const std::vector<Resource>& resources) noexcept;

} // namespace vt::resources
