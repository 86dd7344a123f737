#pragma once
// Whether a program of a given executable file name runs, asked once a second by the watcher.
// The process found is held by a handle that can only wait on it and read its image name: while
// it runs, no process list is walked; once it has ended, the next question walks the list again.

#include "base/Win32Handles.h"
#include "common/ProcessUtils.h"

#include <windows.h>

namespace watcher {

class RunningProcess {
public:
    // The identifier of a listed process of that file name, or 0: the process list's answer.
    using ProcessIdFinder = DWORD (*)(const char* exeName);

    // `exeName`: compared as the process list names it (file name only, case-sensitive).
    // `findProcessId` is the process list; tests hand in a list of their own.
    explicit RunningProcess(const char* exeName, ProcessIdFinder findProcessId = &FindProcessId) noexcept
        : exeName_(exeName), findProcessId_(findProcessId) {}

    [[nodiscard]] bool IsRunning();

private:
    [[nodiscard]] bool HeldStillRuns() const;
    [[nodiscard]] bool IsNamedProcess(HANDLE process) const;

    const char* exeName_;
    ProcessIdFinder findProcessId_;
    base::UniqueHandle held_;
};

}  // namespace watcher
