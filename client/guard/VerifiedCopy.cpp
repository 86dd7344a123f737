#include "client/guard/VerifiedCopy.h"

#include "base/ScopeExit.h"
#include "base/SecurityDescriptor.h"
#include "base/Win32Handles.h"
#include "base/FileDigest.h"

#include <cstdint>
#include <vector>

namespace {

// Far above any file of the suite, low enough that a drive cannot make the client read gigabytes.
constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;

// What the set-up creates is owned by Administrators whatever the machine's default owner for an
// administrator's files ("object creator" would make it the person's own account, which the
// program folder's check takes for somebody else). No DACL: the folder's protected rights are
// inherited.
constexpr const wchar_t* kCreatedSddl = L"O:BA";

struct CheckedFile {
    const SetupFileRule* rule;
    std::vector<std::uint8_t> bytes;
};

bool IsPlainFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Makes the folders between `destination` and the file `name` (they inherit the destination's
// protected rights). A link standing where a folder should be is refused.
DWORD MakeParentFolders(const std::wstring& destination, const std::wstring& name, SECURITY_ATTRIBUTES& created) {
    for (std::size_t separator = name.find(L'\\'); separator != std::wstring::npos;
         separator = name.find(L'\\', separator + 1)) {
        const std::wstring folder = destination + L"\\" + name.substr(0, separator);
        if (!::CreateDirectoryW(folder.c_str(), &created)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_ALREADY_EXISTS) {
                return error;
            }
            if (!IsPlainFolder(folder)) {
                return ERROR_REPARSE_ATTRIBUTE_CONFLICT;
            }
        }
    }
    return ERROR_SUCCESS;
}

// Whether the file already at `path` holds accepted content.
bool AlreadyInPlace(const std::wstring& path, const SetupFileRule& rule) {
    base::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    std::vector<std::uint8_t> bytes;
    return file && ReadWholeFile(file.get(), kMaxFileBytes, bytes) == ERROR_SUCCESS &&
           SetupCatalog::Accepts(rule, bytes);
}

DWORD WriteAll(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() - written < (1u << 30) ? bytes.size() - written : 1u << 30);
        DWORD done = 0;
        if (!::WriteFile(file, bytes.data() + written, chunk, &done, nullptr)) {
            return ::GetLastError();
        }
        written += done;
    }
    return ::FlushFileBuffers(file) ? ERROR_SUCCESS : ::GetLastError();
}

// A new file under a fresh name beside `target`, created (never opened) by this call.
base::UniqueFileHandle CreateTemporaryBeside(const std::wstring& target, SECURITY_ATTRIBUTES& created,
                                             std::wstring& temporary) {
    static LONG counter = 0;
    const std::wstring folder = target.substr(0, target.find_last_of(L'\\'));
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = folder + L"\\~vqs" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(::InterlockedIncrement(&counter)) + L".tmp";
        base::UniqueFileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &created, CREATE_NEW,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return {};
}

// Writes `bytes` under a fresh temporary name in the target's folder, then renames it over `target`.
DWORD PlaceFile(const std::wstring& target, const std::vector<std::uint8_t>& bytes, SECURITY_ATTRIBUTES& created) {
    std::wstring temporary;
    base::UniqueFileHandle file = CreateTemporaryBeside(target, created, temporary);
    if (!file) {
        return ::GetLastError();
    }
    // Best effort: the name is ours and unique, and a leftover holds only checked bytes.
    base::ScopeExit removeTemporary([&] { (void)::DeleteFileW(temporary.c_str()); });
    const DWORD error = WriteAll(file.get(), bytes);
    file.reset();
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return ::GetLastError();
    }
    removeTemporary.Dismiss();
    return ERROR_SUCCESS;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

SetupCopyResult CopyVerifiedFiles(const std::wstring& sourceFolder, const std::wstring& destinationFolder,
                                  const SetupCatalog& catalog, const SetupCopyHooks& hooks) {
    if (!IsPlainFolder(sourceFolder)) {
        return {SetupCopyOutcome::Failed, ERROR_PATH_NOT_FOUND, {}};
    }
    std::vector<CheckedFile> checked;
    for (const SetupFileRule& rule : catalog.files) {
        const std::wstring source = sourceFolder + L"\\" + rule.name;
        base::UniqueFileHandle file(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) {
            const DWORD error = ::GetLastError();
            if (IsMissing(error)) {
                continue;  // the drive does not carry it: what the folder has stays
            }
            return {SetupCopyOutcome::Failed, error, rule.name};
        }
        if (hooks.sourceOpened) {
            hooks.sourceOpened(rule.name, file.get());
        }
        CheckedFile entry{&rule, {}};
        const DWORD error = ReadWholeFile(file.get(), kMaxFileBytes, entry.bytes);
        if (error == ERROR_FILE_TOO_LARGE) {
            return {SetupCopyOutcome::Unverified, error, rule.name};
        }
        if (error != ERROR_SUCCESS) {
            return {SetupCopyOutcome::Failed, error, rule.name};
        }
        if (!SetupCatalog::Accepts(rule, entry.bytes)) {
            return {SetupCopyOutcome::Unverified, ERROR_INVALID_DATA, rule.name};
        }
        checked.push_back(std::move(entry));
    }
    base::UniqueSecurityDescriptor owner;
    if (const DWORD error = base::DescriptorFromSddl(kCreatedSddl, owner); error != ERROR_SUCCESS) {
        return {SetupCopyOutcome::Failed, error, {}};
    }
    SECURITY_ATTRIBUTES created{sizeof created, owner.get(), FALSE};
    for (const CheckedFile& entry : checked) {
        const std::wstring target = destinationFolder + L"\\" + entry.rule->name;
        DWORD error = MakeParentFolders(destinationFolder, entry.rule->name, created);
        if (error == ERROR_SUCCESS && !AlreadyInPlace(target, *entry.rule)) {
            error = PlaceFile(target, entry.bytes, created);
        }
        if (error != ERROR_SUCCESS) {
            return {SetupCopyOutcome::Failed, error, entry.rule->name};
        }
    }
    return {};
}
