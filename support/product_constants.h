// The product that this installer installs. No dependencies.
#pragma once

#include <cstdint>

namespace vt::product {

inline constexpr wchar_t Word[] = L"Plankwise";
inline constexpr wchar_t Label[] = L"Plankwise";                 // ProductLabel without version
inline constexpr wchar_t LabelWithVersion[] = L"Plankwise 6.07"; // ProductLabel with version
inline constexpr wchar_t UninstallKeyName[] = L"Plankwise 6";
inline constexpr wchar_t MakerFolder[] = L"Vantorel";
inline constexpr wchar_t ApplicationIdDefault[] = L"Plankwise6";

// The file version installed, 6.7.0.2: most significant dword high, least low.
inline constexpr std::uint64_t FileVersion = 0x0006000700000002ull;

// Registry places that the installation writes and the next installer reads.
inline constexpr wchar_t MakerKey[] = L"Software\\Vantorel"; // under HKLM
inline constexpr wchar_t ProgramPathValue[] = L"Plankwise 6 Path";
inline constexpr wchar_t UninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plankwise 6";
inline constexpr wchar_t LanguageValue[] = L"VtLanguage";
inline constexpr wchar_t RecordFileName[] = L"Uninstall.ulog";
// The journal of a run in progress, in the maker's folder of the common program
// files (where only administrators may write).
inline constexpr wchar_t RunJournalFileName[] = L"Plankwise 6 Setup.journal";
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
