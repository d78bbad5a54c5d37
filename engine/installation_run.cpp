// The installation run: the one operation that changes the machine. Every change
// is journaled when it is made, so that a failed extraction is undone whole.
#include "engine/install_page.h"
#include "engine/notification_handler.h"
#include "engine/registration.h"
#include "engine/runtime_setup.h"
#include "engine/shortcut.h"
#include "engine/work_folder.h"

#include "lang/localized_string.h"
#include "lang/ui_language.h"
#include "payload/error_translation.h"
#include "payload/extract.h"
#include "payload/resource_stream.h"
#include "support/memstream.h"
#include "framework/callback_boundary.h"
#include "framework/wait_cursor.h"
#include "record/recovery.h"
#include "record/run_journal.h"
#include "support/product_constants.h"
#include "support/scope_exit.h"
#include "support/test_point.h"

#include <commctrl.h>
#include <shlwapi.h>

namespace vt {
namespace {

std::wstring verdict(bool succeeded) {
    return LocalizedString(succeeded ? 1011 : 1012) + L"\r\n";
}

void make_read_only(const std::wstring& path) {
    if (path.empty()) {
        return;
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    }
}

// One shortcut between its journal entry and the entry's verdict.
bool create_recorded_shortcut(InstallRecord& record, int slot, const std::wstring& target,
                              const std::wstring& folder, const std::wstring& name) {
    std::wstring shortcut;
    const bool created = record.AddShortcut(slot, folder, ShortcutFile(folder, name)) &&
                         CreateShortcut(target, folder, name.c_str(), shortcut);
    if (created) {
        record.CommitLast(true, shortcut.c_str());
    } else if (record.entryOpen) {
        record.CommitLast(false);
    }
    TestPoint("shortcut made");
    return created;
}

// The run's journal is known to the record for as long as the run lasts.
class JournalAttachment {
public:
    JournalAttachment(InstallRecord& record, RunJournal& journal) : record_(record) {
        record_.journal = &journal;
    }
    ~JournalAttachment() { record_.journal = nullptr; }
    JournalAttachment(const JournalAttachment&) = delete;
    JournalAttachment& operator=(const JournalAttachment&) = delete;

private:
    InstallRecord& record_;
};

// The record file's place: the uninstaller's folder.
bool record_file_path(const std::wstring& uninstaller, std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    if (uninstaller.size() >= MAX_PATH) {
        return false;
    }
    uninstaller.copy(buffer, MAX_PATH - 1);
    if (!::PathRemoveFileSpecW(buffer) || !::PathAppendW(buffer, product::RecordFileName)) {
        return false;
    }
    path = buffer;
    return true;
}

} // namespace

bool CDlgInstall::RunInstallation() {
    // Nothing is installed over a newer version. The wizard leads nowhere near
    // here then; the run refuses by itself all the same.
    if (session_.existingInstall == ExistingInstall::NewerVersion) {
        return false;
    }
    InstallRecord& record = session_.installRecord;

    // A fresh transcript section.
    main_program_.clear();
    uninstaller_.clear();
    AppendLog(L"", true);
    const fw::WaitCursor wait;
    SetStatus(LocalizedString(1114));

    std::wstring error_text;
    if (!ComputeWorkFolder(session_.workFolder, error_text)) {
        ShowFailure(error_text);
        return false;
    }

    // Every change of the run is journaled on disk before it is made. What an
    // earlier run of this process could not undo is tried again first.
    const std::wstring journal_path = RunJournal::DefaultPath();
    const Recovery earlier = RecoverInterruptedRun(journal_path);
    for (const UnrestoredFile& file : earlier.kept) {
        ShowUnrestored(file);
    }
    RunJournal journal;
    if (const DWORD error = journal.Begin(journal_path, session_.workFolder)) {
        ShowFailure(format_failure_code({static_cast<int>(error), std::system_category()}));
        return false;
    }
    const JournalAttachment attachment(record, journal);
    std::vector<RecordEntry> not_undone;

    TemporaryFileList temporary_files(session_.workFolder);
    bool result = false;
    {
        // The run's temporary files go with this scope, however it ends.
        const ScopeExit remove_temporary_files([&] { temporary_files.RemoveAll(); });
        const TemporaryFilesPublication publication(temporary_files);
        SetProgress(0);
        ::ShowWindow(progress_, SW_SHOW);

        const bool placed = PlaceFiles();
        if (placed) {
            StepsAfterTheFiles(record);
        }
        // A window procedure that failed while the run dispatched has ended the
        // program: the run leaves no half-made installation behind it.
        if (!placed || fw::UnexpectedErrorReported()) {
            not_undone = record.Rollback();
            for (const RecordEntry& entry : not_undone) {
                ShowUnrestored(Unrestored(entry));
            }
        } else {
            RegisterProduct(record);
            WriteRecordFile(record);
            SetStatus(LocalizedString(1106, {LocalizedString(1006)}));
            result = true;
        }
    }
    TestPoint("run end");
    journal.End(not_undone);
    return result;
}

bool CDlgInstall::PlaceFiles() {
    const std::wstring examples = LocalizedString(1018, {product::Word});
    const PayloadFolders folders{session_.installFolder, examples, session_.workFolder};
    const std::string_view given = payload_source_ ? payload_source_() : std::string_view();
    imemstream stream =
        payload_source_ ? imemstream(given.data(), given.size()) : open_payload_stream();
    NotificationHandler handler(*this, stream);
    // The transcript keeps its pace while the files are placed (see FlushLog);
    // the steps after the files show their lines as they come.
    DeferLog(true);
    const ScopeExit show_as_they_come([this] { DeferLog(false); });
    // A window procedure that failed in the last dispatch ends the program as
    // well: the run does not go on behind it.
    return extract_payload(
               stream, folders, [&handler](notification event) { return handler(event); },
               handler.VerifiedBlocks(), handler.VerifiedSpool()) &&
           !fw::UnexpectedErrorReported();
}

void CDlgInstall::StepsAfterTheFiles(InstallRecord& record) {
    // The programs that must not be changed by accident.
    make_read_only(main_program_);
    make_read_only(uninstaller_);

    if (session_.createMenuShortcut || session_.createDesktopShortcut) {
        const std::wstring text = LocalizedString(1117);
        SetStatus(text);
        AppendLog(text);
        bool shortcuts = true;
        if (session_.createMenuShortcut) {
            shortcuts &= create_recorded_shortcut(record, 0, main_program_, session_.shortcutFolder,
                                                  product::LabelWithVersion);
            shortcuts &= create_recorded_shortcut(record, 1, uninstaller_, session_.shortcutFolder,
                                                  LocalizedString(1013, {product::Word}));
        }
        if (session_.createDesktopShortcut) {
            shortcuts &= create_recorded_shortcut(record, 2, main_program_, DesktopFolder(Handle()),
                                                  product::LabelWithVersion);
        }
        AppendLog(verdict(shortcuts));
    }

    RunRuntimeSetupStep(session_.workFolder, session_.existingInstall, record, *this);
}

void CDlgInstall::RegisterProduct(InstallRecord& record) {
    // The uninstall entry, the program path and the product's registration run.
    const std::wstring text = LocalizedString(1118);
    SetStatus(text);
    AppendLog(text);
    const bool registered =
        WriteUninstallRegistration(record, main_program_, uninstaller_, CurrentLanguage());
    WriteProgramPathValue(record, main_program_);
    // The registration run is awaited without dispatching: what the page shows
    // so far is painted first.
    FlushLog(false);
    ::RedrawWindow(Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const auto exit_code = RunRegistration(record, session_.instanceMutex, main_program_);
    AppendLog(verdict(registered && exit_code == RegistrationSucceeded));
}

void CDlgInstall::WriteRecordFile(InstallRecord& record) {
    // The installation record next to the uninstaller.
    const std::wstring text = LocalizedString(1119);
    SetStatus(text);
    AppendLog(text);
    std::wstring record_file;
    const bool placed = record_file_path(uninstaller_, record_file);
    const bool written =
        placed && record.Write(record_file, session_.installFolder, session_.shortcutFolder);
    if (!placed) {
        record.DiscardBackups(); // the run is complete all the same
    }
    AppendLog(verdict(written));
}

void CDlgInstall::ShowFailure(const std::wstring& code) {
    const std::wstring text = LocalizedString(1121, {code});
    SetStatus(text);
    AppendLog(text + L"\r\n");
}

void CDlgInstall::ShowUnrestored(const UnrestoredFile& file) {
    AppendLog(LocalizedString(1133, {QuotedPath(file.original), QuotedPath(file.copy)}) + L"\r\n");
}

} // namespace vt
