#include "common/SystemProgramData.h"

#include "base/SystemLibrary.h"

#include <objbase.h>
#include <userenv.h>

#include <memory>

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

// The same folder from the machine's profile list. Wine's shell resolves the known folder from
// the process's environment, which a service started by its service manager lacks.
std::wstring ProfileListProgramData() {
    static const base::SystemLibrary library(L"userenv.dll");
    static const base::SystemEntry<decltype(&::GetAllUsersProfileDirectoryW)> allUsers{library,
                                                                                      "GetAllUsersProfileDirectoryW"};
    wchar_t folder[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    return allUsers(folder, &size).value_or(FALSE) != FALSE ? FullDrivePathOrNone(folder) : std::wstring();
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

const std::wstring& ProgramDataFolder() {
    static const std::wstring folder = [] {
        std::wstring known = SystemProgramData();
        return known.empty() ? ProfileListProgramData() : known;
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
