#pragma once
// Folder entries reached by handle: a folder's listing as the file system gives it, an entry
// opened relative to its folder's handle as itself (a link is opened as the link, never as its
// target), and the identity of what a handle is open on. Shared by the removal of folder trees
// (base/FolderTree.h) and the check of who owns one (base/FolderOwnership.h).
//
// Wine shows a Unix symbolic link as a link only in a listing (FILE_ATTRIBUTE_REPARSE_POINT);
// opened, even with FILE_OPEN_REPARSE_POINT, it is its target. Callers therefore take a listed
// link as a link, and check an opened entry's identity against the listing.

#include "base/Win32Handles.h"

#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

namespace base {

struct ListedEntry {
    std::wstring name;
    DWORD attributes = 0;
    ULONGLONG fileId = 0;  // 0 where the file system has no stable file indexes
};

struct EntryIdentity {
    DWORD volume = 0;
    ULONGLONG index = 0;
    DWORD attributes = 0;  // with FILE_ATTRIBUTE_REPARSE_POINT when the handle is on a link
};

inline constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr ACCESS_MASK kFolderWalkAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

[[nodiscard]] DWORD ErrorOfStatus(NTSTATUS status) noexcept;

// Opens `name` inside the folder `folder` is open on: the entry itself, never a link's target.
[[nodiscard]] NTSTATUS OpenEntryOf(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG options,
                                   UniqueHandle& opened);

// The entries of the folder `folder` is open on, "." and ".." left out; with `only`, just the
// entry of that name. A handle keeps the name filter of its first listing, so a handle is listed
// either whole or for one name, never both.
[[nodiscard]] bool ListEntries(HANDLE folder, std::vector<ListedEntry>& entries, DWORD& error,
                               const std::wstring* only = nullptr);

[[nodiscard]] bool ReadIdentity(HANDLE handle, EntryIdentity& identity);

}  // namespace base
