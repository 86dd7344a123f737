/*
 * Lists a folder, opens one of its entries and reads what a handle is open on, all through handles
 * instead of full paths, so a renamed parent folder cannot redirect a step. A caller lists with
 * ListEntries, passes a listed name to OpenEntryOf with the same folder handle, and compares the
 * result of ReadIdentity with the listed file id and attributes.
 */
#include "base/FolderEntries.h"

#include <memory>
#include <new>

// Called directly because it accepts a name filter along with the handle, which
// GetFileInformationByHandleEx does not.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE fileHandle, HANDLE event, PIO_APC_ROUTINE apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK ioStatusBlock, PVOID fileInformation,
                                               ULONG length, FILE_INFORMATION_CLASS fileInformationClass,
                                               BOOLEAN returnSingleEntry, PUNICODE_STRING fileName,
                                               BOOLEAN restartScan);

namespace base {
namespace {

constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS kStatusNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
// Must stay matched to FILE_ID_BOTH_DIR_INFO, the structure ListEntries reads the records as.
constexpr auto kFileIdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(37);
constexpr std::size_t kListingBytes = 64 * 1024;

bool IsDotName(const std::wstring& name) { return name == L"." || name == L".."; }

}  // namespace

DWORD ErrorOfStatus(NTSTATUS status) noexcept { return ::RtlNtStatusToDosError(status); }

// Whatever `opened` held is closed first, so after a failure it is empty and never holds the
// previous entry.
NTSTATUS OpenEntryOf(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG options, UniqueHandle& opened) {
    opened.reset();
    // UNICODE_STRING counts bytes in a USHORT. The limit of 16383 characters gives 32766 bytes, so
    // the cast below cannot cut the length short.
    if (name.empty() || name.size() > 32767 / sizeof(wchar_t)) {
        return kStatusNoSuchFile;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    // With the folder as root directory, the name is resolved from that handle and not from the
    // current folder or a path.
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    // FILE_OPEN never creates anything. SYNCHRONIZE is added because synchronous I/O on the handle
    // requires it.
    const NTSTATUS status = ::NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
        options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    if (NT_SUCCESS(status)) {
        opened.reset(handle);
    }
    return status;
}

// Entries are appended to what the vector already holds, and a failure midway keeps those already
// added. `error` is set only when the result is false.
bool ListEntries(HANDLE folder, std::vector<ListedEntry>& entries, DWORD& error, const std::wstring* only) {
    // LONGLONG elements give the 8-byte alignment the directory records need.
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
    // The first call restarts the scan, so a handle that was listed before begins at the top
    // again; later calls continue where the previous buffer ended.
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status =
            NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer.get(), kListingBytes,
                                 kFileIdBothDirectoryInformation, FALSE, only != nullptr ? &mask : nullptr, restart);
        // With a filter, no match is an ordinary empty result. Without one, the same status is an
        // error.
        if (status == kStatusNoMoreFiles || (status == kStatusNoSuchFile && only != nullptr)) {
            return true;
        }
        if (!NT_SUCCESS(status)) {
            error = ErrorOfStatus(status);
            return false;
        }
        auto* bytes = reinterpret_cast<const BYTE*>(buffer.get());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            ListedEntry entry;
            // The length is in bytes and the name has no terminator: 10 bytes are 5 characters.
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

bool ReadIdentity(HANDLE handle, EntryIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        return false;
    }
    identity.volume = information.dwVolumeSerialNumber;
    // The halves form one number comparable with a listed fileId: high 1 and low 5 give
    // 0x100000005.
    identity.index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.attributes = information.dwFileAttributes;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // This query can only add the link flag; if it fails, the attributes read above stand.
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        identity.attributes |= tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return true;
}

}  // namespace base
