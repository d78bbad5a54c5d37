// payload embed INSTALLER ARCHIVE OUT
#include "commands.h"
#include "console.h"
#include "payload/archive.h"
#include "resource_set.h"
#include "signature.h"
#include "support/unique_handle.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vt::tool {
namespace {

const LPCWSTR payload_type = MAKEINTRESOURCEW(PayloadArchive::resource_type);
const LPCWSTR payload_name = MAKEINTRESOURCEW(PayloadArchive::resource_id);

unique_module load_as_data(const std::wstring& path) {
    return unique_module(::LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// The bytes of one resource, or an empty text when there is none.
std::string resource_bytes(HMODULE module, HRSRC found) {
    const void* bytes = found != nullptr ? ::LockResource(::LoadResource(module, found)) : nullptr;
    if (bytes == nullptr) {
        return {};
    }
    return {static_cast<const char*>(bytes), ::SizeofResource(module, found)};
}

// Whether the executable carries exactly `archive` as its one payload resource,
// under the payload's language, and finds it when looking it up without a
// language as the installer does.
bool carries_only(const std::wstring& path, const std::string& archive) {
    const unique_module module = load_as_data(path);
    if (!module || resources::LanguagesOf(module.get(), payload_type, payload_name) !=
                       std::vector<WORD>{PayloadArchive::resource_language}) {
        return false;
    }
    return resource_bytes(module.get(), ::FindResourceExW(module.get(), payload_type, payload_name,
                                                          PayloadArchive::resource_language)) ==
               archive &&
           resource_bytes(module.get(),
                          ::FindResourceW(module.get(), payload_name, payload_type)) == archive;
}

// Replaces every payload resource of the executable, whatever its language, by
// the archive under the payload's language; every other resource stays as it was.
bool replace_payload(const std::wstring& path, const std::string& archive) {
    std::optional<std::vector<resources::Resource>> kept;
    {
        const unique_module module = load_as_data(path);
        if (!module || !(kept = resources::ResourcesOf(module.get()))) {
            return false;
        }
    }
    std::erase_if(*kept, [](const resources::Resource& resource) {
        return resource.Is(payload_type, payload_name);
    });
    kept->push_back(resources::Resource::Of(payload_type, payload_name,
                                            PayloadArchive::resource_language, archive));
    return resources::WriteResources(path, *kept);
}

} // namespace

int embed_command(const Arguments& args) {
    if (args.size() != 3) {
        print_error(L"usage: payload embed INSTALLER ARCHIVE OUT");
        return exit_usage;
    }
    const std::wstring& installer = args[0];
    const std::wstring& archive = args[1];
    const std::wstring& out = args[2];
    std::ifstream in(std::filesystem::path(archive), std::ios_base::binary);
    if (!in) {
        print_error(L"payload embed: cannot read " + archive);
        return exit_failed;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!::CopyFileW(installer.c_str(), out.c_str(), FALSE)) {
        print_error(L"payload embed: cannot copy " + installer + L" to " + out);
        return exit_failed;
    }
    ::SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
    const Unsigning unsigning = DropSignature(out);
    if (unsigning == Unsigning::failed) {
        ::DeleteFileW(out.c_str());
        print_error(L"payload embed: cannot remove the signature of " + installer +
                    L" from its copy; nothing was written");
        return exit_failed;
    }
    if (!replace_payload(out, bytes)) {
        ::DeleteFileW(out.c_str());
        print_error(L"payload embed: cannot write the payload resource into " + out);
        return exit_failed;
    }
    // What was written, read back: the installer must find this archive and no other.
    if (!carries_only(out, bytes)) {
        ::DeleteFileW(out.c_str());
        print_error(L"payload embed: " + out +
                    L" does not carry the new archive as its only payload; nothing was written");
        return exit_failed;
    }
    if (unsigning == Unsigning::signature_dropped) {
        print(L"payload embed: " + installer + L" was signed; " + out +
              L" is written unsigned (its new payload would break the signature): sign it again\n");
    }
    return exit_ok;
}

} // namespace vt::tool
