#pragma once
// Copies the set-up's files from a drive's folder into the program folder, each only when its
// content is one the catalog accepts.
//
// A drive is outside input: anyone can make one whose windows\ folder holds the genuine service
// next to a library of their own, and the service runs as LocalSystem. So: only the catalog's
// names are looked at (nothing else is copied); each file is opened once, for reading with
// read sharing only (nobody can change it while it is held), read whole through that handle,
// checked, and exactly those bytes are written; every file is checked before any is placed, and
// one that does not match stops the whole set-up. Each file is written under a temporary name
// beside its place and then renamed over it, so no half-written file ever carries a real name.
// A file already in place whose content is accepted stays as it is (it may be running).

#include "client/guard/SetupCatalog.h"

#include <windows.h>

#include <functional>
#include <string>

enum class SetupCopyOutcome {
    Copied,      // every catalog file the drive holds is in place (a file it lacks is skipped)
    Unverified,  // a file's content is not one the catalog accepts: nothing was placed
    Failed,      // a file could not be read or written (error and file say which)
    FolderNotSecured,  // the program folder could not be made ours: nothing was copied
};

struct [[nodiscard]] SetupCopyResult {
    SetupCopyOutcome outcome = SetupCopyOutcome::Copied;
    DWORD error = ERROR_SUCCESS;
    std::wstring file;  // the catalog name that stopped the copy
};

// A test's look at the moment between opening a source file and reading it.
struct SetupCopyHooks {
    std::function<void(const std::wstring& name, HANDLE source)> sourceOpened;
};

// `sourceFolder` and `destinationFolder` without a trailing backslash; the destination exists
// (the protected program folder). Subfolders the catalog names are made inside it as needed.
SetupCopyResult CopyVerifiedFiles(const std::wstring& sourceFolder, const std::wstring& destinationFolder,
                                  const SetupCatalog& catalog, const SetupCopyHooks& hooks = {});
