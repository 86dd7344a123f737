#include "base/FolderTree.h"

#include "base/Win32Handles.h"

#include <winternl.h>

#include <memory>
#include <new>
#include <vector>

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE fileHandle, HANDLE event, PIO_APC_ROUTINE apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK ioStatusBlock,
                                               PVOID fileInformation, ULONG length,
                                               FILE_INFORMATION_CLASS fileInformationClass,
                                               BOOLEAN returnSingleEntry, PUNICODE_STRING fileName,
                                               BOOLEAN restartScan);

namespace base {
namespace {

constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS kStatusNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
constexpr auto kFileIdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(37);
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// What stands at a listed name now is not what the listing showed.
constexpr DWORD kEntryChanged = ERROR_FILE_INVALID;
// A link that the system followed on open (it showed no link attribute on its handle): left.
constexpr DWORD kLinkLeft = ERROR_CANT_RESOLVE_FILENAME;
constexpr std::size_t kListingBytes = 64 * 1024;

struct ListedEntry {
    std::wstring name;
    DWORD attributes = 0;
    ULONGLONG fileId = 0;
};

struct Identity {
    DWORD volume = 0;
    ULONGLONG index = 0;
    DWORD attributes = 0;
};

DWORD ErrorOf(NTSTATUS status) { return ::RtlNtStatusToDosError(status); }

bool IsDotName(const std::wstring& name) { return name == L"." || name == L".."; }

// Opens `name` inside the folder `parent` is open on: the entry itself, never a link's target.
NTSTATUS OpenRelative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG options,
                      UniqueHandle& opened) {
    opened.reset();
    if (name.empty() || name.size() > 32767 / sizeof(wchar_t)) {
        return kStatusNoSuchFile;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        ::NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
                       options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT,
                       nullptr, 0);
    if (NT_SUCCESS(status)) {
        opened.reset(handle);
    }
    return status;
}

// The entries of the folder `folder` is open on, "." and ".." left out; with `only`, just the
// entry of that name. A handle keeps the name filter of its first listing, so a handle is listed
// either whole or for one name, never both.
bool ListFolder(HANDLE folder, std::vector<ListedEntry>& entries, DWORD& error, const std::wstring* only = nullptr) {
    std::unique_ptr<LONGLONG[]> buffer(new (std::nothrow) LONGLONG[kListingBytes / sizeof(LONGLONG)]);
    if (buffer == nullptr) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    UNICODE_STRING mask{};
    if (only != nullptr) {
        mask.Buffer = const_cast<PWSTR>(only->c_str());
        mask.Length = static_cast<USHORT>(only->size() * sizeof(wchar_t));
        mask.MaximumLength = mask.Length;
    }
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status =
            NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer.get(), kListingBytes,
                                 kFileIdBothDirectoryInformation, FALSE, only != nullptr ? &mask : nullptr, restart);
        if (status == kStatusNoMoreFiles || (status == kStatusNoSuchFile && only != nullptr)) {
            return true;
        }
        if (!NT_SUCCESS(status)) {
            error = ErrorOf(status);
            return false;
        }
        auto* bytes = reinterpret_cast<const BYTE*>(buffer.get());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            ListedEntry entry;
            entry.name.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
            entry.attributes = info->FileAttributes;
            entry.fileId = static_cast<ULONGLONG>(info->FileId.QuadPart);
            if (!IsDotName(entry.name)) {
                entries.push_back(std::move(entry));
            }
            if (info->NextEntryOffset == 0) {
                break;
            }
            bytes += info->NextEntryOffset;
        }
    }
}

bool ReadIdentity(HANDLE handle, Identity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        return false;
    }
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.attributes = information.dwFileAttributes;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        identity.attributes |= tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return true;
}

// The handle is on what the listing showed: same volume as its folder, same file index (a file
// system without stable indexes lists 0 and has no links either).
bool SameEntry(const ListedEntry& listed, const Identity& identity, DWORD folderVolume) {
    return identity.volume == folderVolume && (listed.fileId == 0 || identity.index == listed.fileId);
}

bool DeleteByHandle(HANDLE handle, DWORD& error) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        error = ::GetLastError();
        return false;
    }
    return true;
}

void ClearReadOnly(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return;
    }
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    (void)::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);  // the delete tells
}

class TreeRemover {
public:
    explicit TreeRemover(const FolderTreeOptions& options) noexcept : options_(options) {}

    // Removes every entry of a folder that is open on `folder` and was checked.
    void EmptyOpenedFolder(HANDLE folder, const std::wstring& path, DWORD volume) {
        std::vector<ListedEntry> entries;
        DWORD error = ERROR_SUCCESS;
        if (!ListFolder(folder, entries, error)) {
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
        ACCESS_MASK access = DELETE | FILE_READ_ATTRIBUTES;
        if (options_.clearReadOnly) {
            access |= FILE_WRITE_ATTRIBUTES;
        }
        if (listedAsFolder && !listedAsLink) {
            access |= FILE_LIST_DIRECTORY | FILE_TRAVERSE;
        }
        UniqueHandle entry;
        const NTSTATUS status = OpenRelative(folder, listed.name, access, 0, entry);
        if (!NT_SUCCESS(status)) {
            Note(ErrorOf(status));
            return;
        }
        Identity identity;
        if (!ReadIdentity(entry.get(), identity)) {
            Note(::GetLastError());
            return;
        }
        DWORD error = ERROR_SUCCESS;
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
            if (!listedAsFolder) {
                Note(kEntryChanged);
                return;
            }
            EmptyOpenedFolder(entry.get(), folderPath + L"\\" + listed.name, volume);
        } else if (options_.clearReadOnly && (identity.attributes & FILE_ATTRIBUTE_READONLY)) {
            ClearReadOnly(entry.get(), identity.attributes);
        }
        if (!DeleteByHandle(entry.get(), error)) {
            Note(error);
        }
    }  // the entry is deleted when its handle closes here

    const FolderTreeOptions& options_;
    bool complete_ = true;
    DWORD firstError_ = ERROR_SUCCESS;
};

FolderTreeResult Result(FolderTreeOutcome outcome, DWORD error) { return FolderTreeResult{outcome, error}; }

// The given folder is itself a link: remove the link through a handle on it, or leave it.
FolderTreeResult HandleTopLink(HANDLE parent, const std::wstring& name, bool removeTop) {
    UniqueHandle link;
    const NTSTATUS status = OpenRelative(parent, name, DELETE | FILE_READ_ATTRIBUTES, 0, link);
    if (!NT_SUCCESS(status)) {
        return Result(FolderTreeOutcome::TopIsLink, ErrorOf(status));
    }
    Identity identity;
    if (!ReadIdentity(link.get(), identity) || (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return Result(FolderTreeOutcome::TopIsLink, kLinkLeft);
    }
    DWORD error = ERROR_SUCCESS;
    if (removeTop) {
        (void)DeleteByHandle(link.get(), error);
    }
    return Result(FolderTreeOutcome::TopIsLink, error);
}

}  // namespace

FolderTreeResult RemoveFolderTree(const std::wstring& folder, const FolderTreeOptions& options) {
    wchar_t fullPath[MAX_PATH * 4] = {};
    const DWORD length = ::GetFullPathNameW(folder.c_str(), MAX_PATH * 4, fullPath, nullptr);
    if (length == 0 || length >= MAX_PATH * 4) {
        return Result(FolderTreeOutcome::OpenFailed, length == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE);
    }
    std::wstring path(fullPath, length);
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
    if (rootIsTop && driveLetterPath) {
        return Result(FolderTreeOutcome::OpenFailed, ERROR_ACCESS_DENIED);  // never a whole drive
    }

    UniqueFileHandle current(::CreateFileW(root.c_str(), kFolderAccess | (rootIsTop && options.removeTopFolder ? DELETE : 0),
                                           kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!current) {
        return Result(FolderTreeOutcome::OpenFailed, ::GetLastError());
    }
    Identity identity;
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
    const DWORD volume = identity.volume;

    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        std::vector<ListedEntry> listed;
        DWORD error = ERROR_SUCCESS;
        if (!ListFolder(current.get(), listed, error, &components[i])) {
            return Result(FolderTreeOutcome::OpenFailed, error);
        }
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
        const NTSTATUS status = OpenRelative(current.get(), components[i],
                                             kFolderAccess | (last && options.removeTopFolder ? DELETE : 0),
                                             FILE_DIRECTORY_FILE, next);
        if (!NT_SUCCESS(status)) {
            return Result(FolderTreeOutcome::OpenFailed, ErrorOf(status));
        }
        if (!ReadIdentity(next.get(), identity)) {
            return Result(FolderTreeOutcome::OpenFailed, ::GetLastError());
        }
        if (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (!last) {
                return Result(FolderTreeOutcome::LinkInPath, ERROR_SUCCESS);
            }
            if (options.removeTopFolder) {
                (void)DeleteByHandle(next.get(), error);
            }
            return Result(FolderTreeOutcome::TopIsLink, error);
        }
        if (!SameEntry(listed[0], identity, volume)) {
            return Result(FolderTreeOutcome::LinkInPath, kEntryChanged);
        }
        current.reset(next.release());
    }

    TreeRemover remover(options);
    remover.EmptyOpenedFolder(current.get(), path, volume);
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
