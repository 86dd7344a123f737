/*
 * Answers from a process handle kept between calls, and only when that process has ended goes
 * through the listed ids, keeping the first handle that OpenInstance grants.
 */
#include "service/RunningProcess.h"

#include "common/ProgramInstance.h"

#include <utility>

namespace watcher {
namespace {

// The path as the ANSI functions were given it; empty when it is no text of the code page.
std::wstring WidePath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const int length = static_cast<int>(path.size());
    // The explicit length leaves the terminator out of the count, and the flag makes an invalid
    // byte fail the call instead of being replaced, which would yield a different path.
    const int characters = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
    if (characters <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(characters), L'\0');
    if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), length, wide.data(), characters) !=
        characters) {
        return {};
    }
    return wide;
}

}  // namespace

RunningProcess::RunningProcess(const char* exeName, const std::string& programPath, ProcessIdLister listProcessIds)
    : exeName_(exeName), programPath_(WidePath(programPath)), listProcessIds_(listProcessIds) {}

bool RunningProcess::IsRunning() {
    if (HeldStillRuns()) {
        return true;
    }
    // Dropped before the search, so that finding no instance leaves nothing held and the next call
    // lists again.
    held_.reset();
    for (const DWORD processId : listProcessIds_(exeName_)) {
        base::UniqueHandle instance = program_instance::OpenInstance(processId, programPath_);
        if (instance) {
            held_ = std::move(instance);
            return true;
        }
    }
    return false;
}

bool RunningProcess::HeldStillRuns() const {
    // A process handle is signalled once the process ends, so a zero wait that times out means it
    // still runs; a failed wait counts as ended.
    return held_ && ::WaitForSingleObject(held_.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace watcher
