/*
 * Computes one folder's path relative to another with the shell's relative-path call, then drops
 * steps that cancel out.
 */
#include "wizard/relative_folder.h"

#include <windows.h>
#include <shlwapi.h>

namespace vt {

std::optional<std::wstring> RelativeFolder(const std::wstring& from, const std::wstring& to) {
    wchar_t relative[MAX_PATH] = {};
    // Inputs of MAX_PATH characters or more are refused before the call, which writes into a
    // MAX_PATH buffer.
    if (from.size() >= MAX_PATH || to.size() >= MAX_PATH ||
        !::PathRelativePathToW(relative, from.c_str(), FILE_ATTRIBUTE_DIRECTORY, to.c_str(),
                               FILE_ATTRIBUTE_DIRECTORY)) {
        return std::nullopt;
    }
    if (std::wstring(relative) == L".") {
        return std::wstring();
    }
    wchar_t canonical[MAX_PATH] = {};
    return std::wstring(::PathCanonicalizeW(canonical, relative) ? canonical : relative);
}

} // namespace vt
