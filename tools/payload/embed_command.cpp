// payload embed INSTALLER ARCHIVE OUT
#include "commands.h"
#include "console.h"
#include "payload/archive.h"
#include "support/unique_handle.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vt::tool {
namespace {

const LPCWSTR payload_type = MAKEINTRESOURCEW(PayloadArchive::resource_type);
const LPCWSTR payload_name = MAKEINTRESOURCEW(PayloadArchive::resource_id);

void discard_update(HANDLE update) noexcept {
    ::EndUpdateResourceW(update, TRUE);
}
// A resource update that is thrown away unless it is committed.
using unique_update = unique_handle<HANDLE, &discard_update>;

unique_module load_as_data(const std::wstring& path) {
    return unique_module(::LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

BOOL CALLBACK add_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context) noexcept {
    try {
        reinterpret_cast<std::vector<WORD>*>(context)->push_back(language);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// The languages under which the module carries a payload resource.
std::vector<WORD> payload_languages(HMODULE module) {
    std::vector<WORD> languages;
    ::EnumResourceLanguagesW(module, payload_type, payload_name, &add_language,
                             reinterpret_cast<LONG_PTR>(&languages));
    return languages;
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
    if (!module ||
        payload_languages(module.get()) != std::vector<WORD>{PayloadArchive::resource_language}) {
        return false;
    }
    return resource_bytes(module.get(), ::FindResourceExW(module.get(), payload_type, payload_name,
                                                          PayloadArchive::resource_language)) ==
               archive &&
           resource_bytes(module.get(),
                          ::FindResourceW(module.get(), payload_name, payload_type)) == archive;
}

// One resource of an executable, copied out. Its type and name are kept as the
// resource functions take them: "#N" for a number, the text otherwise.
struct Resource {
    std::wstring type;
    std::wstring name;
    WORD language = 0;
    std::string data;
};

std::wstring resource_key(LPCWSTR id) {
    return IS_INTRESOURCE(id) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id))
                              : std::wstring(id);
}

LPCWSTR resource_id(const std::wstring& key) {
    return key[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(key.substr(1))) : key.c_str();
}

struct ResourceWalk {
    std::vector<Resource> kept;
    std::wstring type;
    std::wstring name;
    bool failed = false;
};

BOOL CALLBACK keep_language(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                            LONG_PTR context) noexcept {
    auto* walk = reinterpret_cast<ResourceWalk*>(context);
    try {
        walk->kept.push_back(
            {walk->type, walk->name, language,
             resource_bytes(module, ::FindResourceExW(module, type, name, language))});
        return TRUE;
    } catch (...) {
        walk->failed = true;
        return FALSE;
    }
}

BOOL CALLBACK keep_name(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context) noexcept {
    auto* walk = reinterpret_cast<ResourceWalk*>(context);
    try {
        walk->name = resource_key(name);
        if (walk->type == resource_key(payload_type) && walk->name == resource_key(payload_name)) {
            return TRUE; // the payload, under whatever language, is left behind
        }
        ::EnumResourceLanguagesW(module, type, name, &keep_language, context);
        return !walk->failed;
    } catch (...) {
        walk->failed = true;
        return FALSE;
    }
}

BOOL CALLBACK keep_type(HMODULE module, LPWSTR type, LONG_PTR context) noexcept {
    auto* walk = reinterpret_cast<ResourceWalk*>(context);
    try {
        walk->type = resource_key(type);
        ::EnumResourceNamesW(module, type, &keep_name, context);
        return !walk->failed;
    } catch (...) {
        walk->failed = true;
        return FALSE;
    }
}

// Replaces every payload resource of the executable, whatever its language, by
// the archive under the payload's language. Every other resource is written
// back as it was: the executable's resources are rewritten whole, since
// removing a single resource is not honoured everywhere (Wine keeps it).
bool replace_payload(const std::wstring& path, const std::string& archive) {
    ResourceWalk walk;
    {
        const unique_module module = load_as_data(path);
        if (!module) {
            return false;
        }
        ::EnumResourceTypesW(module.get(), &keep_type, reinterpret_cast<LONG_PTR>(&walk));
        if (walk.failed) {
            return false;
        }
    }
    unique_update update(::BeginUpdateResourceW(path.c_str(), TRUE));
    if (!update) {
        return false;
    }
    for (Resource& resource : walk.kept) {
        if (!::UpdateResourceW(update.get(), resource_id(resource.type), resource_id(resource.name),
                               resource.language, resource.data.data(),
                               static_cast<DWORD>(resource.data.size()))) {
            return false;
        }
    }
    // The update only reads the bytes it is given.
    if (!::UpdateResourceW(update.get(), payload_type, payload_name,
                           PayloadArchive::resource_language, const_cast<char*>(archive.data()),
                           static_cast<DWORD>(archive.size()))) {
        return false;
    }
    return ::EndUpdateResourceW(update.release(), FALSE) != FALSE;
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
    return exit_ok;
}

} // namespace vt::tool
