/*
 * Records a picture of chosen folders and registry keys so a test can see what an installation
 * changed. Folder, Key and ProductKeys only collect what to cover and return the object for
 * chaining. Take copies that list and fills a map from each path or value name to one text line:
 * attributes, size and CRC for files, and type and bytes for values. DifferencesFrom compares two
 * taken pictures item by item. A snapshot that has not been taken has no items, so Take must run
 * on both sides before comparing.
 */
#include "machine_snapshot.h"

#include "payload/crc32.h"
#include "support/product_constants.h"
#include "scratch_folder.h"

#include <boost/filesystem/operations.hpp>

#include <cwchar>
#include <iterator>

namespace vt::test {
namespace {

std::wstring hex(unsigned long long value) {
    wchar_t text[32] = {};
    // Lower-case hex with no prefix, for example 255 becomes "ff".
    std::swprintf(text, std::size(text), L"%llx", value);
    return text;
}

void picture_folder(const std::wstring& folder, std::map<std::wstring, std::wstring>& items) {
    namespace fs = boost::filesystem;
    boost::system::error_code error;
    if (!fs::exists(folder, error)) {
        // A missing folder gives a single "(absent)" line. If the folder appears later, that line
        // shows as gone and its contents show as new.
        items[folder] = L"(absent)";
        return;
    }
    // The walk stops silently at its first error, and entries after it go unrecorded.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::wstring path = it->path().wstring();
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        std::wstring line = L"attributes " + hex(attributes);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            std::string data;
            try {
                // A file that cannot be read, for example one held open without sharing, is marked
                // "unreadable" instead of ending the picture.
                data = read_file(path);
                line += L" size " + hex(data.size()) + L" crc " +
                        hex(vt::crc32_of(data.data(), data.size()));
            } catch (const std::exception&) {
                line += L" unreadable";
            }
        }
        items[path] = line;
    }
}

void picture_key(HKEY root, const std::wstring& subkey,
                 std::map<std::wstring, std::wstring>& items) {
    HKEY key = nullptr;
    // Any root other than HKEY_LOCAL_MACHINE is labelled HKCR.
    const std::wstring name = (root == HKEY_LOCAL_MACHINE ? L"HKLM\\" : L"HKCR\\") + subkey;
    if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        items[name] = L"(absent)";
        return;
    }
    items[name] = L"(key)";
    // Values are enumerated by index until RegEnumValueW fails. Each one becomes "type 1 data 41 0
    // …", one hex number per byte.
    for (DWORD index = 0;; ++index) {
        wchar_t value_name[16384] = {};
        DWORD name_length = 16384;
        DWORD type = 0;
        BYTE data[8192] = {};
        DWORD size = sizeof data;
        if (::RegEnumValueW(key, index, value_name, &name_length, nullptr, &type, data, &size) !=
            ERROR_SUCCESS) {
            break;
        }
        std::wstring text = L"type " + hex(type) + L" data";
        for (DWORD i = 0; i < size; ++i) {
            text += L" " + hex(data[i]);
        }
        // The item name is the key, "|" and the value name, so the default value ends in "|".
        items[name + L"|" + value_name] = text;
    }
    // Subkey names are collected and the key is closed before recursing, so only one handle stays
    // open at a time.
    std::vector<std::wstring> children;
    for (DWORD index = 0;; ++index) {
        wchar_t child[256] = {};
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, child, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        children.emplace_back(child);
    }
    ::RegCloseKey(key);
    for (const auto& child : children) {
        picture_key(root, subkey + L"\\" + child, items);
    }
}

} // namespace

MachineSnapshot& MachineSnapshot::Folder(const std::wstring& folder) {
    folders_.push_back(folder);
    return *this;
}

MachineSnapshot& MachineSnapshot::Key(HKEY root, const std::wstring& subkey) {
    keys_.emplace_back(root, subkey);
    return *this;
}

MachineSnapshot& MachineSnapshot::ProductKeys() {
    Key(HKEY_LOCAL_MACHINE, product::UninstallKey);
    Key(HKEY_LOCAL_MACHINE, product::MakerKey);
    Key(HKEY_CLASSES_ROOT, product::ProjectExtension);
    return Key(HKEY_CLASSES_ROOT, product::ProjectClass);
}

MachineSnapshot MachineSnapshot::Take() const {
    // The copy keeps the folder and key lists, so the picture can itself be taken again. Its items
    // are rebuilt from nothing.
    MachineSnapshot picture = *this;
    picture.items_.clear();
    for (const auto& folder : folders_) {
        picture_folder(folder, picture.items_);
    }
    for (const auto& [root, subkey] : keys_) {
        picture_key(root, subkey, picture.items_);
    }
    return picture;
}

// Items come out in the maps' key order: first what was gone or changed since before, then what is
// new.
std::wstring MachineSnapshot::DifferencesFrom(const MachineSnapshot& before) const {
    std::wstring text;
    for (const auto& [item, line] : before.items_) {
        const auto now = items_.find(item);
        if (now == items_.end()) {
            text += L"gone: " + item + L"\n";
        } else if (now->second != line) {
            text += L"changed: " + item + L" (" + line + L" -> " + now->second + L")\n";
        }
    }
    for (const auto& [item, line] : items_) {
        if (before.items_.find(item) == before.items_.end()) {
            text += L"new: " + item + L" " + line + L"\n";
        }
    }
    return text;
}

} // namespace vt::test
