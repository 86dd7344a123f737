#include "service/RunningProcess.h"

#include "common/ProcessUtils.h"

#include <cstring>
#include <utility>

namespace watcher {

bool RunningProcess::IsRunning() {
    if (HeldStillRuns()) {
        return true;
    }
    held_.reset();
    const DWORD processId = findProcessId_(exeName_);
    if (processId == 0) {
        return false;
    }
    // Held only when the handle names the process listed: between the listing and the opening,
    // that process may have ended and its identifier gone to another program.
    base::UniqueHandle process(
        ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (process && IsNamedProcess(process.get())) {
        held_ = std::move(process);
    }
    return true;
}

bool RunningProcess::HeldStillRuns() const {
    return held_ && ::WaitForSingleObject(held_.get(), 0) == WAIT_TIMEOUT;
}

bool RunningProcess::IsNamedProcess(HANDLE process) const {
    char image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (!::QueryFullProcessImageNameA(process, 0, image, &length) || ::WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
        return false;
    }
    const char* slash = std::strrchr(image, '\\');
    return std::strcmp(slash != nullptr ? slash + 1 : image, exeName_) == 0;
}

}  // namespace watcher
