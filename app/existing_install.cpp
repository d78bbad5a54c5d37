/*
 * Detects an earlier installation and its record file. The product's executable path is read once
 * from the registry, and its file version is compared with this installer's to classify the
 * machine as having no install, the same version, an older version or a newer one. The record is
 * searched for next to the registered uninstaller, then next to this installer, then next to the
 * product. LoadEarlierRecord uses the state already stored in the session to decide whether to
 * look for a record, loads it, and copies the earlier install's folders into the session. A failed
 * look-up other than "not there" becomes a returned Win32 code instead of passing for a missing
 * record.
 */
#include "app/existing_install.h"

#include "app/install_session.h"

#include "lang/ui_language.h"
#include "support/product_constants.h"
#include "support/registry.h"
#include "support/win32_error.h"

#include <mutex>

namespace vt {
namespace {

bool file_exists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A directory at the path counts as absent, so only a file is accepted.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring folder_of(const std::wstring& path) {
    const auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// The answers that mean "there is no such file" rather than "it could not be
// looked at".
bool means_absent(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_DIRECTORY:
        return true;
    default:
        return false;
    }
}

// The record file in the folder; empty when there is none. An error other than
// "not there" throws Win32Error: a record that exists but cannot be looked at must
// not pass for a missing one.
std::wstring record_in(const std::wstring& folder) {
    if (folder.empty()) {
        return {};
    }
    std::wstring candidate = folder + L"\\" + product::RecordFileName;
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (means_absent(error)) {
            return {};
        }
        ThrowWin32Error(error);
    }
    // A directory that has the record's name is treated as no record, not as an error.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? candidate : std::wstring();
}

std::wstring read_product_path() {
    try {
        const unique_hkey key = OpenKey(HKEY_LOCAL_MACHINE, product::MakerKey);
        std::wstring path;
        if (key && ReadString(key.get(), product::ProgramPathValue, path) && file_exists(path)) {
            return path;
        }
    } catch (...) {
        // Any error: the product counts as not installed.
    }
    return {};
}

} // namespace

std::wstring VersionDisplayText(const VersionInfo& info) {
    std::wstring text = info.String(L"ProductName");
    const std::wstring version = info.String(L"ProductVersion");
    if (!version.empty()) {
        text += L" " + version;
    }
    const DWORD flags =
        info.FixedInfo() ? info.FixedInfo()->dwFileFlags & info.FixedInfo()->dwFileFlagsMask : 0;
    if ((flags & VS_FF_PRERELEASE) != 0 &&
        PRIMARYLANGID(LANGIDFROMLCID(CurrentLcid())) != LANG_FRENCH) {
        // In a non-French interface the last "bêta" becomes "beta"; both words are four
        // characters, so the replacement leaves the rest of the text unchanged.
        const auto at = text.rfind(L"b\u00EAta");
        if (at != std::wstring::npos) {
            text.replace(at, 4, L"beta");
        }
    }
    if ((flags & VS_FF_PRIVATEBUILD) != 0) {
        text += L" \u2013 Private";
    }
    if ((flags & VS_FF_DEBUG) != 0) {
        text += L" \u2013 Debug";
    }
    return text;
}

std::wstring InstalledProductPath() {
    static std::once_flag once;
    static std::wstring path;
    // The registry is read once even with concurrent callers; every later call returns the cached
    // copy, an empty one included.
    std::call_once(once, [] { path = read_product_path(); });
    return path;
}

DetectedInstall DetectExistingInstall() {
    return DetectExistingInstall(InstalledProductPath());
}

DetectedInstall DetectExistingInstall(const std::wstring& product_path) {
    if (product_path.empty()) {
        return {ExistingInstall::NoInstall, {}};
    }
    const VersionInfo info = VersionInfo::OfFile(product_path);
    // A file without fixed version info counts as SameVersion, so no version text is produced for
    // it.
    if (!info.FixedInfo()) {
        return {ExistingInstall::SameVersion, {}};
    }
    const std::uint64_t installed = info.Version();
    if (installed > product::FileVersion) {
        return {ExistingInstall::NewerVersion, VersionDisplayText(info)};
    }
    if (installed == product::FileVersion) {
        return {ExistingInstall::SameVersion, {}};
    }
    return {ExistingInstall::OlderVersion, VersionDisplayText(info)};
}

std::wstring FindRecordFile() {
    const unique_hkey key = OpenKey(HKEY_LOCAL_MACHINE, product::UninstallKey);
    std::wstring uninstaller;
    if (key && ReadString(key.get(), L"UninstallString", uninstaller)) {
        // The uninstaller's folder is tried first; only an empty result moves the search on to the
        // next folder.
        if (auto found = record_in(folder_of(uninstaller)); !found.empty()) {
            return found;
        }
    }
    wchar_t own[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    if (auto found = record_in(folder_of(own)); !found.empty()) {
        return found;
    }
    return record_in(folder_of(InstalledProductPath()));
}

} // namespace vt

namespace vt {

DWORD LoadEarlierRecord(InstallSession& session) {
    // Only a reinstall or an update takes over an earlier record; the other states start from an
    // empty one.
    if (session.existingInstall != ExistingInstall::SameVersion &&
        session.existingInstall != ExistingInstall::OlderVersion) {
        session.installRecord.Load(nullptr);
        return 0;
    }
    std::wstring file;
    try {
        file = FindRecordFile();
    } catch (const Win32Error& error) {
        // The caller shows this code through FatalExit and ends the start-up.
        return static_cast<DWORD>(error.code().value());
    }
    if (file.empty()) {
        session.installRecord.Load(nullptr);
        return 0;
    }
    // The same rule as for the lookup: a record that is there but cannot be read
    // stops the start-up; one that went away meanwhile is none.
    if (const DWORD error = session.installRecord.Load(file.c_str());
        error != 0 && !means_absent(error)) {
        return error;
    }
    // These become the session's folders; SetFolderDefaults later fills only the ones left empty.
    session.installFolder = session.installRecord.previousInstallFolder;
    session.shortcutFolder = session.installRecord.previousShortcutFolder;
    return 0;
}

} // namespace vt
