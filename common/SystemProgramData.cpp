#include "common/SystemProgramData.h"

#include "base/SystemLibrary.h"

#include <objbase.h>

#include <cwchar>
#include <memory>
#include <string_view>

namespace program_folder {
namespace {

struct TaskMemoryFree {
    void operator()(wchar_t* text) const noexcept { ::CoTaskMemFree(text); }
};

bool IsFullDrivePath(const std::wstring& path) {
    return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
           path[1] == L':' && path[2] == L'\\';
}

std::wstring FullDrivePathOrNone(std::wstring folder) {
    while (folder.size() > 3 && folder.back() == L'\\') {
        folder.pop_back();
    }
    return IsFullDrivePath(folder) ? folder : std::wstring();
}

// The folder the machine's profile list names for all users' program data: the value the shell
// itself reads for the known folder, in a key only administrators may change. "%SystemDrive%" in
// it is the Windows folder's drive, never a variable of this process's environment.
std::wstring ProfileListProgramData() {
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                       L"ProgramData", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                       &size) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring folder(value);
    constexpr std::wstring_view kSystemDrive = L"%SystemDrive%";
    if (folder.size() >= kSystemDrive.size() && ::_wcsnicmp(folder.c_str(), kSystemDrive.data(), kSystemDrive.size()) == 0) {
        wchar_t windows[MAX_PATH] = {};
        const UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
        if (length < 2 || length >= MAX_PATH || windows[1] != L':') {
            return {};
        }
        folder = std::wstring(windows, 2) + folder.substr(kSystemDrive.size());
    }
    if (folder.find(L'%') != std::wstring::npos) {
        return {};  // another variable: nothing this process may trust to expand
    }
    return FullDrivePathOrNone(folder);
}

}  // namespace

std::wstring SystemProgramData(KnownFolderQuery query) {
    PWSTR raw = nullptr;
    const HRESULT result = query(FOLDERID_ProgramData, KF_FLAG_DONT_VERIFY, nullptr, &raw);
    const std::unique_ptr<wchar_t, TaskMemoryFree> owned(raw);  // freed on failure too, as the shell asks
    if (FAILED(result) || raw == nullptr) {
        return {};
    }
    return FullDrivePathOrNone(raw);
}

HRESULT WINAPI ShellKnownFolderPath(REFKNOWNFOLDERID folder, DWORD flags, HANDLE token, PWSTR* path) {
    static const base::SystemLibrary library(L"shell32.dll");
    static const base::SystemEntry<decltype(&::SHGetKnownFolderPath)> entry{library, "SHGetKnownFolderPath"};
    return entry(folder, flags, token, path).value_or(E_NOTIMPL);
}

const std::wstring& ProgramDataFolder() {
    // The profile list first: it is what the known folder is made from, and reading it loads no
    // shell into the programs (Wine's shell also takes the folder from the environment).
    static const std::wstring folder = [] {
        std::wstring listed = ProfileListProgramData();
        return listed.empty() ? SystemProgramData() : listed;
    }();
    return folder;
}

std::string AnsiPath(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    const int length = static_cast<int>(path.size());
    BOOL usedDefault = FALSE;
    const int bytes = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), length, nullptr, 0, nullptr,
                                            &usedDefault);
    if (bytes <= 0 || usedDefault) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), length, narrow.data(), bytes, nullptr,
                              &usedDefault) != bytes ||
        usedDefault) {
        return {};
    }
    return narrow;
}

}  // namespace program_folder
