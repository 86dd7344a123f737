/*
 * Deletes a folder tree through open handles, so that a name swapped for a link midway cannot
 * redirect the deletion. A drive-letter path is walked from the drive's root one component at a
 * time, each listed in its parent, opened relative to it and compared with the listing. The folder
 * reached is then emptied depth first, and deleted itself only when asked for and when nothing
 * inside stayed. Failures during the walk end the call, while failures inside the tree are noted
 * and the remaining entries are still tried.
 */
#include "base/FolderTree.h"

#include "base/FolderEntries.h"
#include "base/Win32Handles.h"

#include <vector>

namespace base {
namespace {

// What stands at a listed name now is not what the listing showed.
constexpr DWORD kEntryChanged = ERROR_FILE_INVALID;
// A link that the system followed on open (it showed no link attribute on its handle): left.
constexpr DWORD kLinkLeft = ERROR_CANT_RESOLVE_FILENAME;

// The handle is on what the listing showed: same volume as its folder, same file index (a file
// system without stable indexes lists 0 and has no links either).
bool SameEntry(const ListedEntry& listed, const EntryIdentity& identity, DWORD folderVolume) {
    // A listed index of 0 leaves only the volume to compare, so any entry on the same volume
    // passes then.
    return identity.volume == folderVolume && (listed.fileId == 0 || identity.index == listed.fileId);
}

// Marks the entry for deletion; it disappears when its last handle closes. `error` is written only
// on failure, so callers set it to ERROR_SUCCESS first and some of them ignore the return value.
bool DeleteByHandle(HANDLE handle, DWORD& error) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        error = ::GetLastError();
        return false;
    }
    return true;
}

// Works on the handle that was already checked, which needs FILE_WRITE_ATTRIBUTES. A failure is
// not reported here, because the deletion that follows fails and is noted.
void ClearReadOnly(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return;
    }
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    // Windows takes an attribute value of 0 as "leave unchanged". A file with only the read-only
    // bit (0x1) would come to 0 and stay read-only, so FILE_ATTRIBUTE_NORMAL is set instead.
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    (void)::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);  // the delete tells
}

// Empties one folder by recursion: EmptyOpenedFolder lists it and RemoveEntry deals with each
// entry, calling back for subfolders. One object serves the whole tree, so its completeness flag
// and first error cover every level.
class TreeRemover {
public:
    explicit TreeRemover(const FolderTreeOptions& options) noexcept : options_(options) {}

    // Removes every entry of a folder that is open on `folder` and was checked.
    void EmptyOpenedFolder(HANDLE folder, const std::wstring& path, DWORD volume) {
        // The listing is complete before the first deletion, so removals cannot disturb it. A
        // failure in one entry does not stop the loop.
        std::vector<ListedEntry> entries;
        DWORD error = ERROR_SUCCESS;
        if (!ListEntries(folder, entries, error)) {
            Note(error);
            return;
        }
        for (const ListedEntry& entry : entries) {
            if (options_.observer != nullptr) {
                options_.observer->BeforeOpeningEntry(path, entry.name);
            }
            RemoveEntry(folder, path, volume, entry);
        }
    }

    // Records that something stayed. Only the first error is kept, since later ones are often its
    // consequence: a file that stays also makes the deletion of each folder above it fail.
    void Note(DWORD error) noexcept {
        complete_ = false;
        if (firstError_ == ERROR_SUCCESS) {
            firstError_ = error;
        }
    }
    [[nodiscard]] bool complete() const noexcept { return complete_; }
    [[nodiscard]] DWORD firstError() const noexcept { return firstError_; }

private:
    void RemoveEntry(HANDLE folder, const std::wstring& folderPath, DWORD volume, const ListedEntry& listed) {
        const bool listedAsFolder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool listedAsLink = (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // Only the rights that are needed are requested, because an open fails as a whole when one
        // of them is denied. Listing rights are added just for plain folders, and the right to
        // write attributes only when read-only files are to be cleared.
        ACCESS_MASK access = DELETE | FILE_READ_ATTRIBUTES;
        if (options_.clearReadOnly) {
            access |= FILE_WRITE_ATTRIBUTES;
        }
        if (listedAsFolder && !listedAsLink) {
            access |= FILE_LIST_DIRECTORY | FILE_TRAVERSE;
        }
        UniqueHandle entry;
        const NTSTATUS status = OpenEntryOf(folder, listed.name, access, 0, entry);
        if (!NT_SUCCESS(status)) {
            Note(ErrorOfStatus(status));
            return;
        }
        EntryIdentity identity;
        if (!ReadIdentity(entry.get(), identity)) {
            Note(::GetLastError());
            return;
        }
        DWORD error = ERROR_SUCCESS;
        // This test comes before the identity check on purpose. A link swapped in after the
        // listing has another file index, yet it can be removed safely as a link instead of being
        // reported as changed.
        if (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The handle is on the link itself (listed as one, or swapped in since): removing it
            // removes the link only.
            if (!DeleteByHandle(entry.get(), error)) {
                Note(error);
            }
            return;
        }
        if (listedAsLink) {
            Note(kLinkLeft);  // the open went through to the target: never entered, never deleted
            return;
        }
        if (!SameEntry(listed, identity, volume)) {
            Note(kEntryChanged);
            return;
        }
        if (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Reachable when the listing gave no file index: a folder now stands where a file was
            // listed. It was opened without listing rights and is left alone.
            if (!listedAsFolder) {
                Note(kEntryChanged);
                return;
            }
            EmptyOpenedFolder(entry.get(), folderPath + L"\\" + listed.name, volume);
        } else if (options_.clearReadOnly && (identity.attributes & FILE_ATTRIBUTE_READONLY)) {
            ClearReadOnly(entry.get(), identity.attributes);
        }
        // The children's handles are closed by now, so an emptied folder can be marked. If
        // something inside stayed, Windows refuses to delete the folder and that is noted as well.
        if (!DeleteByHandle(entry.get(), error)) {
            Note(error);
        }
    }  // the entry is deleted when its handle closes here

    // Held by reference, so the options must outlive the remover.
    const FolderTreeOptions& options_;
    bool complete_ = true;
    DWORD firstError_ = ERROR_SUCCESS;
};

FolderTreeResult Result(FolderTreeOutcome outcome, DWORD error) { return FolderTreeResult{outcome, error}; }

// The given folder is itself a link: remove the link through a handle on it, or leave it.
FolderTreeResult HandleTopLink(HANDLE parent, const std::wstring& name, bool removeTop) {
    UniqueHandle link;
    const NTSTATUS status = OpenEntryOf(parent, name, DELETE | FILE_READ_ATTRIBUTES, 0, link);
    if (!NT_SUCCESS(status)) {
        return Result(FolderTreeOutcome::TopIsLink, ErrorOfStatus(status));
    }
    EntryIdentity identity;
    // The listing showed a link, but the name was opened afresh, so the handle must show one too.
    // Otherwise it may be on the link's target or on a replacement, and nothing is deleted.
    if (!ReadIdentity(link.get(), identity) || (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return Result(FolderTreeOutcome::TopIsLink, kLinkLeft);
    }
    DWORD error = ERROR_SUCCESS;
    // The outcome is TopIsLink either way. With `removeTop` false the error stays ERROR_SUCCESS
    // and the link remains.
    if (removeTop) {
        (void)DeleteByHandle(link.get(), error);
    }
    return Result(FolderTreeOutcome::TopIsLink, error);
}

}  // namespace

FolderTreeResult RemoveFolderTree(const std::wstring& folder, const FolderTreeOptions& options) {
    wchar_t fullPath[MAX_PATH * 4] = {};
    const DWORD length = ::GetFullPathNameW(folder.c_str(), MAX_PATH * 4, fullPath, nullptr);
    // When the buffer is too small, the call returns the size it needs rather than 0, so both
    // results must be refused before `fullPath` is used.
    if (length == 0 || length >= MAX_PATH * 4) {
        return Result(FolderTreeOutcome::OpenFailed, length == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE);
    }
    std::wstring path(fullPath, length);
    // Stopping at three characters keeps the separator of "C:\", while "C:\Data\" becomes
    // "C:\Data".
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }

    // The drive's root, then every component below it; other path forms are opened whole.
    std::wstring root;
    std::vector<std::wstring> components;
    const bool driveLetterPath = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    if (driveLetterPath) {
        root = path.substr(0, 3);
        std::size_t start = 3;
        // For "C:\a\b", `start` 3 finds the separator at 4 and gives "a"; `start` 5 finds none, so
        // `end` becomes 6 and gives "b"; `start` 7 ends the loop. Empty pieces between doubled
        // separators are skipped.
        while (start < path.size()) {
            std::size_t end = path.find_first_of(L"\\/", start);
            if (end == std::wstring::npos) {
                end = path.size();
            }
            if (end > start) {
                components.push_back(path.substr(start, end - start));
            }
            start = end + 1;
        }
    } else {
        root = path;
    }
    const bool rootIsTop = components.empty();
    // The path was made absolute first, so "C:\a\.." arrives here as "C:\" and is refused too.
    if (rootIsTop && driveLetterPath) {
        return Result(FolderTreeOutcome::OpenFailed, ERROR_ACCESS_DENIED);  // never a whole drive
    }

    // Backup semantics are required to open a folder at all. DELETE is requested only if this
    // handle is the one that will delete the top folder; a drive's root is opened just for
    // walking.
    UniqueFileHandle current(::CreateFileW(root.c_str(),
                                           kFolderWalkAccess | (rootIsTop && options.removeTopFolder ? DELETE : 0),
                                           kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!current) {
        return Result(FolderTreeOutcome::OpenFailed, ::GetLastError());
    }
    EntryIdentity identity;
    if (!ReadIdentity(current.get(), identity)) {
        return Result(FolderTreeOutcome::OpenFailed, ::GetLastError());
    }
    if (rootIsTop && (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        DWORD error = ERROR_SUCCESS;
        if (options.removeTopFolder) {
            (void)DeleteByHandle(current.get(), error);
        }
        return Result(FolderTreeOutcome::TopIsLink, error);
    }
    // Every component and entry must be on this volume; one that reports another volume fails
    // SameEntry.
    const DWORD volume = identity.volume;

    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        std::vector<ListedEntry> listed;
        DWORD error = ERROR_SUCCESS;
        if (!ListEntries(current.get(), listed, error, &components[i])) {
            return Result(FolderTreeOutcome::OpenFailed, error);
        }
        // Exactly one match is required; none or several both count as not found. The error tells
        // whether the folder itself or one of its parents was the problem.
        if (listed.size() != 1) {
            return Result(FolderTreeOutcome::OpenFailed, last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        }
        if (listed[0].attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return last ? HandleTopLink(current.get(), components[i], options.removeTopFolder)
                        : Result(FolderTreeOutcome::LinkInPath, ERROR_SUCCESS);
        }
        if ((listed[0].attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return Result(FolderTreeOutcome::OpenFailed, ERROR_DIRECTORY);
        }
        UniqueHandle next;
        const NTSTATUS status = OpenEntryOf(current.get(), components[i],
                                             kFolderWalkAccess | (last && options.removeTopFolder ? DELETE : 0),
                                             FILE_DIRECTORY_FILE, next);
        if (!NT_SUCCESS(status)) {
            return Result(FolderTreeOutcome::OpenFailed, ErrorOfStatus(status));
        }
        if (!ReadIdentity(next.get(), identity)) {
            return Result(FolderTreeOutcome::OpenFailed, ::GetLastError());
        }
        // The listing showed a plain folder, but a link may have taken its place before the open,
        // so the handle is asked again.
        if (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (!last) {
                return Result(FolderTreeOutcome::LinkInPath, ERROR_SUCCESS);
            }
            if (options.removeTopFolder) {
                (void)DeleteByHandle(next.get(), error);
            }
            return Result(FolderTreeOutcome::TopIsLink, error);
        }
        // This outcome also covers the last component. The error separates the cases:
        // kEntryChanged here, ERROR_SUCCESS for a real link on the way.
        if (!SameEntry(listed[0], identity, volume)) {
            return Result(FolderTreeOutcome::LinkInPath, kEntryChanged);
        }
        // The parent's handle closes only now, after the child was opened relative to it and
        // checked.
        current.reset(next.release());
    }

    TreeRemover remover(options);
    remover.EmptyOpenedFolder(current.get(), path, volume);
    // After an incomplete run the top folder still has content, so its deletion is not attempted.
    if (options.removeTopFolder && remover.complete()) {
        DWORD error = ERROR_SUCCESS;
        if (!DeleteByHandle(current.get(), error)) {
            remover.Note(error);
        }
    }
    current.reset();  // a folder marked for deletion goes when this last handle closes
    return Result(remover.complete() ? FolderTreeOutcome::Removed : FolderTreeOutcome::Incomplete,
                  remover.firstError());
}

}  // namespace base
