// How RestoreSavedKey puts a saved key back: RegRestoreKeyW, which a test
// replaces to see the call (Wine reports success without restoring anything).
#pragma once

#include <windows.h>

#include <string>

namespace vt::details {

using key_restorer = void (*)(HKEY subkey, const std::wstring& file);
// The restorer from now on (null: RegRestoreKeyW); the one before.
key_restorer SetKeyRestorer(key_restorer restorer) noexcept;

} // namespace vt::details
