#include "client/guard/VerifiedCopy.h"

#include "base/ScopeExit.h"
#include "base/Win32Handles.h"
#include "client/guard/FileDigest.h"

#include <cstdint>
#include <vector>

namespace {

// Far above any file of the suite, low enough that a drive cannot make the client read gigabytes.
constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;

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
DWORD MakeParentFolders(const std::wstring& destination, const std::wstring& name) {
    for (std::size_t separator = name.find(L'\\'); separator != std::wstring::npos;
         separator = name.find(L'\\', separator + 1)) {
        const std::wstring folder = destination + L"\\" + name.substr(0, separator);
        if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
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

// Writes `bytes` under a fresh temporary name in the target's folder, then renames it over `target`.
DWORD PlaceFile(const std::wstring& target, const std::vector<std::uint8_t>& bytes) {
    const std::wstring folder = target.substr(0, target.find_last_of(L'\\'));
    wchar_t temporary[MAX_PATH] = {};
    if (::GetTempFileNameW(folder.c_str(), L"vqs", 0, temporary) == 0) {
        return ::GetLastError();
    }
    // Best effort: the name is ours and unique, and a leftover holds only checked bytes.
    base::ScopeExit removeTemporary([&] { (void)::DeleteFileW(temporary); });
    DWORD error = ERROR_SUCCESS;
    {
        base::UniqueFileHandle file(::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) {
            return ::GetLastError();
        }
        error = WriteAll(file.get(), bytes);
    }
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (!::MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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
    for (const CheckedFile& entry : checked) {
        const std::wstring target = destinationFolder + L"\\" + entry.rule->name;
        DWORD error = MakeParentFolders(destinationFolder, entry.rule->name);
        if (error == ERROR_SUCCESS && !AlreadyInPlace(target, *entry.rule)) {
            error = PlaceFile(target, entry.bytes);
        }
        if (error != ERROR_SUCCESS) {
            return {SetupCopyOutcome::Failed, error, entry.rule->name};
        }
    }
    return {};
}
