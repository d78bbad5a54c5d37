// Undoing, at the next start, a run that never reached its end.
#pragma once

#include "record/install_record.h"

#include <windows.h>

#include <string>
#include <vector>

namespace vt {

// What the recovery of an interrupted run did.
struct Recovery {
    bool found = false;     // a journal was there
    bool completed = false; // its run had reached its end: only clean-up was left
    // The journal could not be read (the system's error): nothing was undone and
    // the journal stays. ERROR_SHARING_VIOLATION: a run is going on.
    DWORD unreadable = 0;
    // Changes that could not be undone: the original's place and where its copy
    // is kept. The journal stays with just these.
    std::vector<UnrestoredFile> kept;
};

// Undoes the run that the journal at `path` describes, last change first, exactly
// as a rollback would, and removes the journal. Never throws.
[[nodiscard]] Recovery RecoverInterruptedRun(const std::wstring& path) noexcept;

} // namespace vt
