#include "common/SystemProgramData.h"

#include <objbase.h>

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

}  // namespace

std::wstring SystemProgramData(KnownFolderQuery query) {
    PWSTR raw = nullptr;
    const HRESULT result = query(FOLDERID_ProgramData, KF_FLAG_DONT_VERIFY, nullptr, &raw);
    const std::unique_ptr<wchar_t, TaskMemoryFree> owned(raw);  // freed on failure too, as the shell asks
    if (FAILED(result) || raw == nullptr) {
        return {};
    }
    std::wstring folder = raw;
    while (folder.size() > 3 && folder.back() == L'\\') {
        folder.pop_back();
    }
    return IsFullDrivePath(folder) ? folder : std::wstring();
}

const std::wstring& ProgramDataFolder() {
    static const std::wstring folder = SystemProgramData();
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
