/*
 * Loads the runtime setup library from the work folder, checks its version, and runs its setup. A
 * progress callback keeps the install window answering during the setup. The callback reaches the
 * transcript only through a file-level pointer, which Run sets and clears around the setup call.
 * RunRuntimeSetupStep returns without doing anything when the library is absent or too old. It
 * also returns when an earlier successful runtime update is in the record, unless the same version
 * is being reinstalled. Otherwise it journals the update, runs it and records the outcome.
 */
#include "engine/runtime_setup.h"

#include "framework/callback_boundary.h"
#include "support/scope_exit.h"
#include "support/test_point.h"
#include "lang/localized_string.h"

#include <algorithm>

namespace vt {
namespace {

using get_version_function = int(WINAPI*)(DWORD* version, DWORD* revision);
using setup_callback = DWORD(WINAPI*)(DWORD reason, DWORD message_type, LPSTR message, LPSTR name,
                                      void* info);
using set_callback_function = int(WINAPI*)(setup_callback callback);
using setup_function = int(WINAPI*)(HWND window, LPWSTR folder, DWORD flags);

// This is the reason code on which the callback dispatches messages; for every other reason it
// only gives its answer.
constexpr DWORD progress_reason = 18;

// The transcript of the setup in progress, for its callback.
Transcript* running_transcript = nullptr;

// The answer is IDOK; once an unexpected error has ended the program it is
// IDCANCEL, a message box's Cancel, asking the setup to stop. Whatever the setup
// makes of it, the run is undone after it.
DWORD WINAPI setup_progress(DWORD reason, DWORD, LPSTR, LPSTR, void*) {
    fw::GuardCallback([reason] {
        if (reason == progress_reason && running_transcript != nullptr) {
            // Messages are dispatched only while Run has set the transcript; a callback outside
            // that window does nothing but answer.
            running_transcript->DispatchPendingMessages();
            TestPoint("runtime setup");
        }
    });
    return fw::UnexpectedErrorReported() ? IDCANCEL : IDOK;
}

template <class Function>
Function export_of(HMODULE library, const char* name) {
    // The cast goes through void* to turn the FARPROC into the requested function-pointer type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

} // namespace

RuntimeSetupLibrary::RuntimeSetupLibrary(std::wstring folder) : folder_(std::move(folder)) {
    const std::wstring path = folder_ + L"\\DSetup.dll";
    // The load is tried first with LOAD_LIBRARY_SEARCH_DEFAULT_DIRS; a plain LoadLibraryW is the
    // fallback when that attempt returns null.
    library_.reset(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
    if (!library_) {
        library_.reset(::LoadLibraryW(path.c_str()));
    }
    if (!library_) {
        return;
    }
    const auto get_version =
        export_of<get_version_function>(library_.get(), "DirectXSetupGetVersion");
    DWORD version = 0;
    DWORD revision = 0;
    // The version and the revision must each meet their own minimum. A failed or missing version
    // query also unloads the library, so the library counts as absent.
    if (get_version == nullptr || get_version(&version, &revision) == 0 ||
        version < RuntimeMinimumVersion || revision < RuntimeMinimumRevision) {
        library_.reset();
    }
}

bool RuntimeSetupLibrary::Run(Transcript& transcript) {
    const auto set_callback =
        export_of<set_callback_function>(library_.get(), "DirectXSetupSetCallback");
    const auto setup = export_of<setup_function>(library_.get(), "DirectXSetupW");
    if (set_callback == nullptr || setup == nullptr) {
        return false;
    }
    // The callback knows the transcript for as long as the setup runs, and no longer.
    running_transcript = &transcript;
    // ScopeExit clears the pointer even if the setup throws, so a later callback cannot reach a
    // transcript that is gone.
    const ScopeExit forget([] { running_transcript = nullptr; });
    set_callback(&setup_progress);
    const int result = setup(transcript.Window(), folder_.data(), RuntimeSetupFlags);
    // Results 0 and 1 both count as success; any other result counts as failure.
    return result == 0 || result == 1;
}

void RunRuntimeSetupStep(const std::wstring& work_folder, ExistingInstall existing,
                         InstallRecord& record, Transcript& transcript) {
    RuntimeSetupLibrary library(work_folder);
    if (!library.Usable()) {
        return;
    }
    // A same-version reinstall always runs the setup; otherwise, one earlier successful runtime
    // update in the record is enough to skip it.
    if (existing != ExistingInstall::SameVersion) {
        const auto& earlier = record.EarlierEntries();
        if (std::any_of(earlier.begin(), earlier.end(), [](const RecordEntry& entry) {
                return entry.kind == RecordEntryKind::RuntimeUpdate && entry.succeeded;
            })) {
            return;
        }
    }
    record.AddRuntimeUpdate();
    const std::wstring status = LocalizedString(1131);
    transcript.SetStatus(status);
    transcript.AppendLog(status);
    const bool succeeded = library.Run(transcript);
    // The status text is stored along with the entry's outcome.
    record.CommitLast(succeeded, status.c_str());
    transcript.AppendLog(LocalizedString(succeeded ? 1011 : 1012) + L"\r\n");
}

} // namespace vt
