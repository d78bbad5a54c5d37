// The shipped program as a file: one executable of this build's width that needs
// no library of the compiler, with its manifest, version and payload inside.
#include "app/version_info.h"
#include "installed_product.h"
#include "scratch_folder.h"
#include "support/unique_handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring installer() {
    // The installer as built, under the build tree's app folder.
    return vt::test::BuildPath(L"app\\PlankwiseSetup.exe");
}

const IMAGE_NT_HEADERS* headers_of(const std::string& image) {
    // e_lfanew gives the offset of the NT headers from the start of the file; the image must hold
    // a DOS header and NT headers.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + dos->e_lfanew);
}

WORD machine_of(const std::string& image) {
    // The file header's Machine field, which the test compares between images to match their
    // width.
    return headers_of(image)->FileHeader.Machine;
}

// The names of the libraries the image imports, read from its import directory.
std::vector<std::string> imported_libraries(const std::string& image) {
    // The raw file is read rather than a loaded image, so each RVA must first be mapped to a file
    // offset.
    const IMAGE_NT_HEADERS* nt = headers_of(image);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const auto* sections = IMAGE_FIRST_SECTION(nt);
    // Finds the section whose raw data covers the RVA. For example, RVA 0x3010 in a section at
    // 0x3000 with raw data at 0x1200 lands at 0x1210. Gives npos when no section covers it.
    const auto file_offset = [&](DWORD rva) -> std::size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (rva >= section.VirtualAddress &&
                rva < section.VirtualAddress + section.SizeOfRawData) {
                return rva - section.VirtualAddress + section.PointerToRawData;
            }
        }
        return std::string::npos;
    };
    std::vector<std::string> names;
    std::size_t at = file_offset(directory.VirtualAddress);
    // Descriptors are read one after another until one with Name 0, which ends the table, or until
    // a descriptor or a name falls outside the file.
    for (; at != std::string::npos && at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size();
         at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        // memcpy makes the read independent of the offset's alignment.
        std::memcpy(&descriptor, image.data() + at, sizeof descriptor);
        if (descriptor.Name == 0) {
            break;
        }
        const std::size_t name = file_offset(descriptor.Name);
        if (name == std::string::npos || name >= image.size()) {
            break;
        }
        // c_str ends with a null, so a name that runs to the end of the file still stops there.
        names.emplace_back(image.c_str() + name);
    }
    return names;
}

// Empty when the resource is absent; otherwise a copy of its bytes that outlives the module.
std::string resource_bytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC found = ::FindResourceW(module, name, type);
    if (found == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return std::string(bytes, ::SizeofResource(module, found));
}

TEST(ShippedInstaller, IsOneProgramOfThisWidthWithItsResourcesAndPayload) {
    const std::string image = vt::test::read_file(installer());
    // The header reads below assume a file at least this large.
    ASSERT_GT(image.size(), 4096u);
    // The width of the test program: PE32 for the 32-bit build.
    const std::string own =
        vt::test::read_file(vt::test::BuildPath(L"tests\\app_startup_tests.exe"));
    // The same machine value as the test program, so both are the same build width.
    EXPECT_EQ(machine_of(image), machine_of(own));
    // Statically linked: no run-time library of the compiler to ship beside it.
    // (The 32-bit start-up code names libgcc's library as text, to look for it
    // at run time; only the import directory says what the program needs.)
    const std::vector<std::string> imports = imported_libraries(image);
    // KERNEL32 must be among the imports, which shows the import directory was found and read.
    EXPECT_NE(std::find(imports.begin(), imports.end(), "KERNEL32.dll"), imports.end());
    for (const std::string& library : imports) {
        EXPECT_EQ(library.find("libstdc++"), std::string::npos) << library;
        EXPECT_EQ(library.find("libgcc"), std::string::npos) << library;
        EXPECT_EQ(library.find("libwinpthread"), std::string::npos) << library;
    }

    // Loaded as a data file, so its resources can be read while none of its code runs.
    const vt::unique_module module(
        ::LoadLibraryExW(installer().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module);
    const std::string manifest = resource_bytes(module.get(), RT_MANIFEST, MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("requireAdministrator"), std::string::npos);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    // The payload resource must equal the sample payload byte for byte.
    EXPECT_EQ(resource_bytes(module.get(), MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134)),
              vt::test::read_file(vt::test::BuildPath(L"sample\\sample_payload.bz2")));
    for (WORD dialog : {100, 102, 132, 133, 134, 135, 136, 137}) {
        EXPECT_NE(::FindResourceW(module.get(), MAKEINTRESOURCEW(dialog), RT_DIALOG), nullptr)
            << dialog;
    }
    EXPECT_NE(::FindResourceW(module.get(), MAKEINTRESOURCEW(137), RT_BITMAP), nullptr);
    // Every group icon from 141 to 158 must exist, 18 in all.
    for (WORD icon = 141; icon <= 158; ++icon) {
        EXPECT_NE(::FindResourceW(module.get(), MAKEINTRESOURCEW(icon), RT_GROUP_ICON), nullptr)
            << icon;
    }

    const vt::VersionInfo version = vt::VersionInfo::OfFile(installer());
    // Version() is compared as one 64-bit value.
    EXPECT_EQ(version.Version(), 0x0002000300000002ull);
    EXPECT_EQ(version.String(L"ProductName"), L"Install");
    EXPECT_EQ(version.String(L"ProductVersion"), L"2.03");
    EXPECT_EQ(version.String(L"ApplicationId"), L"Plankwise6");
    EXPECT_FALSE(version.String(L"LegalCopyright").empty());
}

} // namespace
