/*
 * Names, creates, fills and clears the folders that tests work in. TemporaryFolderFor only makes
 * up a path; MakeTestFolder creates it and DeleteFolderTree clears it. The deletion goes depth
 * first, because RemoveDirectoryW takes only an empty folder, and it reports no failure:
 * EntryExists tells whether something is left.
 */
#include "TestFolders.h"

#include "base/Win32Handles.h"

#include <windows.h>

namespace testsupport {

std::wstring ProgramFolderWithSlash() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, length);
    // The + 1 keeps the backslash: `C:\t\a.exe` gives `C:\t\`.
    return self.substr(0, self.find_last_of(L'\\') + 1);
}

void DeleteFolderTree(const std::wstring& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // A file or a link given itself goes as itself: what a link points to is left alone.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        // DeleteFileW refuses a link to a folder; RemoveDirectoryW then removes the link.
        if (!::DeleteFileW(folder.c_str())) {
            ::RemoveDirectoryW(folder.c_str());
        }
        return;
    }
    WIN32_FIND_DATAW entry{};
    base::UniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (find) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            std::wstring path = folder + L"\\" + name;
            const bool directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // Going into a link would empty the folder it points to, so only a real folder is
            // entered.
            if (directory && !link) {
                DeleteFolderTree(path);
            } else if (directory) {
                ::RemoveDirectoryW(path.c_str());
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find.get(), &entry));
    }
    // Closed before the removal, since an open search can keep the folder in place.
    find.reset();
    ::RemoveDirectoryW(folder.c_str());
}

std::wstring TemporaryFolderFor(const std::wstring& purpose) {
    wchar_t temp[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    // For purpose `x` in process 42 the path ends in `x-42`, so test programs running side by side
    // do not share a folder.
    return std::wstring(temp, length) + purpose + L"-" + std::to_wstring(::GetCurrentProcessId());
}

bool EntryExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool MakeTestFolder(const std::wstring& path) {
    return ::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteTestFile(const std::wstring& path, const std::string& text) {
    base::UniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // A partial write counts as a failure; an empty text succeeds with 0 bytes written.
    return file && ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace testsupport
