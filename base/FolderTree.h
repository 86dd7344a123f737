#pragma once
// Removal of a folder tree by handle, for processes that run with administrator rights over
// folders that ordinary users may be able to change.
//
// Every folder is opened relative to the handle of its parent, with the open asking for the
// link itself rather than its target (FILE_OPEN_REPARSE_POINT), and checked on that handle: its
// reparse attribute, and its identity (volume serial and file index) against what the parent's
// listing said. Deletion goes through the open handle (FILE_DISPOSITION_INFO), never through a
// path looked up again. So a junction or symbolic link, whether it stood there from the start,
// was swapped in between the listing and the descent, or sits in a parent of the given path,
// is removed as a link or left alone, and what it points to is never touched.

#include <windows.h>

#include <string>

namespace base {

// Called between a folder's listing and the opening of each of its entries: the window in which
// an entry may be swapped for a link. Tests use it to swap one.
class FolderTreeObserver {
public:
    virtual ~FolderTreeObserver() = default;
    virtual void BeforeOpeningEntry(const std::wstring& folderPath, const std::wstring& entryName) = 0;
};

struct FolderTreeOptions {
    bool removeTopFolder = true;  // false: empty the folder and keep it
    bool clearReadOnly = false;   // false: read-only files stay, and with them their folders
    FolderTreeObserver* observer = nullptr;
};

enum class FolderTreeOutcome {
    Removed,      // everything asked for is gone
    Incomplete,   // the folder was listed; something stayed (in use, read-only, a link left, ...)
    TopIsLink,    // the given folder is itself a link: removed as a link where the system allows it
    LinkInPath,   // a parent of the given folder is a link: nothing was touched
    OpenFailed,   // the folder or a parent could not be opened (also: it does not exist)
};

struct FolderTreeResult {
    FolderTreeOutcome outcome = FolderTreeOutcome::OpenFailed;
    DWORD error = ERROR_SUCCESS;  // the first Win32 error met, when there was one

    // The folder was reached and handled (listed, or handed to removal as a link).
    [[nodiscard]] bool reached() const noexcept {
        return outcome == FolderTreeOutcome::Removed || outcome == FolderTreeOutcome::Incomplete ||
               outcome == FolderTreeOutcome::TopIsLink;
    }
};

// `folder` is a full path with a drive letter ("C:\ProgramData\..."); every component from the
// drive's root down is opened and checked as described above. Other path forms (UNC) are opened
// as a whole, checked from the given folder down.
[[nodiscard]] FolderTreeResult RemoveFolderTree(const std::wstring& folder, const FolderTreeOptions& options = {});

}  // namespace base
