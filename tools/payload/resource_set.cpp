#include "resource_set.h"

#include "support/unique_handle.h"

namespace vt::resources {
namespace {

void discard_update(HANDLE update) noexcept {
    ::EndUpdateResourceW(update, TRUE);
}
// A resource update that is thrown away unless it is committed.
using unique_update = unique_handle<HANDLE, &discard_update>;

std::wstring key_of(LPCWSTR id) {
    return IS_INTRESOURCE(id) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id))
                              : std::wstring(id);
}

LPCWSTR id_of(const std::wstring& key) {
    return key[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(key.substr(1))) : key.c_str();
}

struct Walk {
    std::vector<Resource> all;
    std::wstring type;
    std::wstring name;
    bool failed = false;
};

BOOL CALLBACK copy_language(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                            LONG_PTR context) noexcept {
    auto* walk = reinterpret_cast<Walk*>(context);
    try {
        const HRSRC found = ::FindResourceExW(module, type, name, language);
        const void* bytes =
            found != nullptr ? ::LockResource(::LoadResource(module, found)) : nullptr;
        if (bytes == nullptr) {
            walk->failed = true;
            return FALSE;
        }
        walk->all.push_back({walk->type,
                             walk->name,
                             language,
                             {static_cast<const char*>(bytes), ::SizeofResource(module, found)}});
        return TRUE;
    } catch (...) {
        walk->failed = true;
        return FALSE;
    }
}

BOOL CALLBACK copy_name(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context) noexcept {
    auto* walk = reinterpret_cast<Walk*>(context);
    try {
        walk->name = key_of(name);
        ::EnumResourceLanguagesW(module, type, name, &copy_language, context);
        return !walk->failed;
    } catch (...) {
        walk->failed = true;
        return FALSE;
    }
}

BOOL CALLBACK copy_type(HMODULE module, LPWSTR type, LONG_PTR context) noexcept {
    auto* walk = reinterpret_cast<Walk*>(context);
    try {
        walk->type = key_of(type);
        ::EnumResourceNamesW(module, type, &copy_name, context);
        return !walk->failed;
    } catch (...) {
        walk->failed = true;
        return FALSE;
    }
}

BOOL CALLBACK add_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context) noexcept {
    try {
        reinterpret_cast<std::vector<WORD>*>(context)->push_back(language);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

} // namespace

std::vector<WORD> LanguagesOf(HMODULE module, LPCWSTR type, LPCWSTR name) noexcept {
    std::vector<WORD> languages;
    ::EnumResourceLanguagesW(module, type, name, &add_language,
                             reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

Resource Resource::Of(LPCWSTR type, LPCWSTR name, WORD language, std::string data) {
    return {key_of(type), key_of(name), language, std::move(data)};
}

bool Resource::Is(LPCWSTR of_type, LPCWSTR of_name) const {
    return type == key_of(of_type) && (of_name == nullptr || name == key_of(of_name));
}

std::optional<std::vector<Resource>> ResourcesOf(HMODULE module) noexcept {
    try {
        Walk walk;
        ::EnumResourceTypesW(module, &copy_type, reinterpret_cast<LONG_PTR>(&walk));
        if (walk.failed) {
            return std::nullopt;
        }
        return std::move(walk.all);
    } catch (...) {
        return std::nullopt;
    }
}

bool WriteResources(const std::wstring& path, const std::vector<Resource>& resources) noexcept {
    unique_update update(::BeginUpdateResourceW(path.c_str(), TRUE));
    if (!update) {
        return false;
    }
    for (const Resource& resource : resources) {
        // The update only reads the bytes it is given.
        if (!::UpdateResourceW(update.get(), id_of(resource.type), id_of(resource.name),
                               resource.language, const_cast<char*>(resource.data.data()),
                               static_cast<DWORD>(resource.data.size()))) {
            return false;
        }
    }
    return ::EndUpdateResourceW(update.release(), FALSE) != FALSE;
}

} // namespace vt::resources
