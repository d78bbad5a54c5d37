// The product that this installer installs. No dependencies.
#pragma once

#include <cstdint>

namespace vt::product {

// The product's name with its major version names its uninstall entry, its
// program path value and the journal of a run; the names are joined here.
#define VT_PRODUCT_AND_MAJOR L"Plankwise 6"
#define VT_UNINSTALL_PARENT L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

inline constexpr wchar_t Word[] = L"Plankwise";
inline constexpr wchar_t LabelWithVersion[] = L"Plankwise 6.07"; // the label with its version
inline constexpr wchar_t UninstallKeyName[] = VT_PRODUCT_AND_MAJOR;
inline constexpr wchar_t MakerFolder[] = L"Vantorel";
inline constexpr wchar_t ApplicationIdDefault[] = L"Plankwise6";

// The file version installed: most significant dword high, least low; and the
// same as the uninstall entry shows it.
inline constexpr std::uint64_t FileVersion = 0x0006000700000002ull;
inline constexpr wchar_t FileVersionText[] = L"6.7.0.2";

namespace details {
// The four parts of a version text "a.b.c.d", packed as FileVersion is.
constexpr std::uint64_t PackedVersion(const wchar_t* text) {
    std::uint64_t packed = 0;
    std::uint64_t part = 0;
    for (; *text != L'\0'; ++text) {
        if (*text == L'.') {
            packed = packed << 16 | part;
            part = 0;
        } else {
            part = part * 10 + static_cast<std::uint64_t>(*text - L'0');
        }
    }
    return packed << 16 | part;
}
} // namespace details
static_assert(details::PackedVersion(FileVersionText) == FileVersion);

// Registry places that the installation writes and the next installer reads.
inline constexpr wchar_t MakerKey[] = L"Software\\Vantorel"; // under HKLM
inline constexpr wchar_t ProgramPathValue[] = VT_PRODUCT_AND_MAJOR L" Path";
inline constexpr wchar_t UninstallParentKey[] = VT_UNINSTALL_PARENT; // under HKLM
inline constexpr wchar_t UninstallKey[] = VT_UNINSTALL_PARENT L"\\" VT_PRODUCT_AND_MAJOR;
inline constexpr wchar_t LanguageValue[] = L"VtLanguage";
inline constexpr wchar_t RecordFileName[] = L"Uninstall.ulog";
// The journal of a run in progress, in the maker's folder of the common program
// files (where only administrators may write).
inline constexpr wchar_t RunJournalFileName[] = VT_PRODUCT_AND_MAJOR L" Setup.journal";

#undef VT_PRODUCT_AND_MAJOR
#undef VT_UNINSTALL_PARENT
// The start of the name of a run's temporary work folder.
inline constexpr wchar_t WorkFolderPrefix[] = L"vantorel_{";
// The file type that the product's registration run writes: its extension and its
// class, below the machine's classes key; kept by the run's journal so that an
// interrupted run undoes them.
inline constexpr wchar_t ClassesKey[] = L"Software\\Classes\\"; // under HKLM
inline constexpr wchar_t ProjectExtension[] = L".pwproj";
inline constexpr wchar_t ProjectClass[] = L"Vantorel.Plankwise.Project";
inline constexpr const wchar_t* RegistrationKeys[] = {ProjectExtension, ProjectClass};

} // namespace vt::product
