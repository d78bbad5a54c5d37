/*
 * Writes the product's registry entries once the files are placed, and starts the installed
 * program's registration run. Each writer first asks the journal, when there is one, to save the
 * key or value it will change, and returns false if that save fails, so nothing is changed that
 * the journal does not keep. The uninstall entry and the registration run each open a record
 * entry, which CommitLast closes with its outcome. RunRegistration releases the instance mutex
 * only while the child process may run, and takes it back with TryAcquire on each path after the
 * release.
 */
#include "engine/registration.h"

#include "framework/wait_cursor.h"
#include "record/run_journal.h"
#include "support/product_constants.h"
#include "support/test_point.h"
#include "support/unique_handle.h"

#include <shlobj.h>
#include <shlwapi.h>

namespace vt {
namespace {

// The byte count includes the terminating null, as REG_SZ data expects: a 5-character text gives
// (5 + 1) * 2 = 12 bytes.
bool set_text(HKEY key, const wchar_t* name, const std::wstring& text) {
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

bool set_number(HKEY key, const wchar_t* name, DWORD number) {
    return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                            sizeof number) == ERROR_SUCCESS;
}

} // namespace

bool WriteUninstallRegistration(InstallRecord& record, const std::wstring& main_program,
                                const std::wstring& uninstaller, int language) {
    // Nothing is changed that the journal does not keep.
    if (record.journal != nullptr &&
        record.journal->Key(HKEY_LOCAL_MACHINE, product::UninstallKey) != 0) {
        // A nonzero answer from the journal means the key's former state was not saved, so nothing
        // is written and no record entry is opened.
        return false;
    }
    unique_hkey parent;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, product::UninstallParentKey, 0, KEY_ALL_ACCESS,
                        parent.put()) != ERROR_SUCCESS) {
        return false;
    }
    unique_hkey product;
    DWORD disposition = 0;
    if (::RegCreateKeyExW(parent.get(), product::UninstallKeyName, 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, product.put(),
                          &disposition) != ERROR_SUCCESS) {
        return false;
    }
    // The record receives the key only when it already existed, so that its former contents can be
    // kept; a newly created key is passed as null.
    record.AddUninstallKey(disposition == REG_OPENED_EXISTING_KEY ? product.get() : nullptr);

    const HKEY key = product.get();
    // Only the display name and the uninstall command decide the result; set_text runs before `&&
    // written`, so the second write happens even when the first one failed.
    bool written = set_text(key, L"DisplayName", product::LabelWithVersion);
    written = set_text(key, L"UninstallString", uninstaller) && written;
    // The ",0" suffix picks the first icon in the main program's file.
    set_text(key, L"DisplayIcon", main_program + L",0");
    set_text(key, L"DisplayVersion", product::FileVersionText);
    set_text(key, L"Publisher", product::MakerFolder);
    set_text(key, L"URLInfoAbout", PublisherWebAddress);
    set_text(key, L"HelpLink", PublisherWebAddress);
    set_text(key, L"URLUpdateInfo", PublisherWebAddress);
    set_text(key, L"HelpTelephone", PublisherTelephone);
    set_number(key, L"NoModify", 1);
    set_number(key, L"NoRepair", 1);
    set_number(key, product::LanguageValue, static_cast<DWORD>(language));
    product.reset();
    record.CommitLast(written);
    return written;
}

bool WriteProgramPathValue(const InstallRecord& record, const std::wstring& main_program) {
    // The same journal-first rule applies here, but to a single value, and this function opens no
    // record entry and commits nothing.
    if (record.journal != nullptr && record.journal->Value(HKEY_LOCAL_MACHINE, product::MakerKey,
                                                           product::ProgramPathValue) != 0) {
        return false;
    }
    unique_hkey key;
    if (::RegCreateKeyW(HKEY_LOCAL_MACHINE, product::MakerKey, key.put()) != ERROR_SUCCESS) {
        return false;
    }
    return set_text(key.get(), product::ProgramPathValue, main_program);
}

std::optional<DWORD> RunRegistration(InstallRecord& record, InstanceMutex& mutex,
                                     const std::wstring& main_program) {
    record.AddRegistrationRun();
    // The product writes its file type: the journal keeps the keys as they are.
    if (record.journal != nullptr) {
        // Every key under the classes key that the registration writes is saved first; if any one
        // save fails, the entry is closed as failed and the program is not started.
        for (const wchar_t* key : product::RegistrationKeys) {
            if (record.journal->Key(HKEY_LOCAL_MACHINE, std::wstring(product::ClassesKey) + key) !=
                0) {
                record.CommitLast(false);
                return std::nullopt;
            }
        }
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNOACTIVATE;

    wchar_t quoted[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    // A path of MAX_PATH characters or more leaves both buffers empty, and the size check in
    // `started` then refuses to start the process.
    if (main_program.size() < MAX_PATH) {
        main_program.copy(quoted, MAX_PATH - 1);
        main_program.copy(folder, MAX_PATH - 1);
    }
    ::PathQuoteSpacesW(quoted);
    ::PathRemoveFileSpecW(folder);
    // Example: C:\Program Files\App\app.exe becomes "C:\Program Files\App\app.exe" /Register
    // /Background, and C:\Program Files\App becomes the working folder.
    std::wstring command = std::wstring(quoted) + L" /Register /Background";

    PROCESS_INFORMATION process{};
    // From here on, every path takes the mutex back with TryAcquire.
    mutex.Release();
    const bool started =
        main_program.size() < MAX_PATH &&
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, HIGH_PRIORITY_CLASS,
                         nullptr, folder[0] != L'\0' ? folder : nullptr, &startup, &process);
    if (!started) {
        if (record.entryOpen) {
            record.CommitLast(false);
        }
        mutex.TryAcquire();
        return std::nullopt;
    }
    const unique_kernel process_handle(process.hProcess);
    const unique_kernel thread_handle(process.hThread);
    TestPoint("registration run");
    ::WaitForSingleObject(process_handle.get(), INFINITE);
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process_handle.get(), &exit_code);
    mutex.TryAcquire();

    // Any exit code other than RegistrationSucceeded is recorded as a failure, but the code is
    // still returned to the caller.
    record.CommitLast(exit_code == RegistrationSucceeded);
    if (exit_code == RegistrationSucceeded) {
        // The wait cursor stays up while the shell flushes the association-change notification.
        const fw::WaitCursor wait;
        ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
    }
    return exit_code;
}

} // namespace vt
