#include "common/ProgramInstance.h"

#include "common/ProcessUtils.h"

#include <vector>

namespace program_instance {
namespace {

constexpr DWORD kLongestPath = 32768;

bool SameIgnoringCase(std::wstring_view left, std::wstring_view right) {
    return left.size() == right.size() &&
           ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ImageOf(HANDLE process) {
    std::vector<wchar_t> image(MAX_PATH);
    for (;;) {
        DWORD length = static_cast<DWORD>(image.size());
        if (::QueryFullProcessImageNameW(process, 0, image.data(), &length)) {
            return std::wstring(image.data(), length);
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || image.size() >= kLongestPath) {
            return {};
        }
        image.resize(image.size() * 2);
    }
}

bool TokenIsElevated(HANDLE process) {
    base::UniqueHandle token;
    if (!::OpenProcessToken(process, TOKEN_QUERY, token.put())) {
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD returned = 0;
    return ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &returned) &&
           elevation.TokenIsElevated != 0;
}

}  // namespace

bool IsInstance(const ProcessView& view, std::wstring_view programPath) {
    return !programPath.empty() && view.elevated && SameIgnoringCase(view.image, programPath);
}

ProcessView ViewProcess(HANDLE process) {
    ProcessView view;
    view.image = ImageOf(process);
    view.elevated = TokenIsElevated(process);
    return view;
}

base::UniqueHandle OpenInstance(DWORD processId, std::wstring_view programPath) {
    base::UniqueHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    // The handle names whichever process holds the identifier now: after the listing it may
    // have gone to a program of another image, or the process may have ended.
    if (!process || !IsInstance(ViewProcess(process.get()), programPath) ||
        ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) {
        return {};
    }
    return process;
}

bool IsInstanceRunning(const wchar_t* exeName, std::wstring_view programPath) {
    for (const DWORD processId : FindProcessIds(exeName)) {
        if (OpenInstance(processId, programPath)) {
            return true;
        }
    }
    return false;
}

}  // namespace program_instance
