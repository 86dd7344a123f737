#pragma once
// Whether an instance of a program runs, asked once a second by the watcher: a process of the
// program's executable file name whose image is the program's file and whose token is elevated
// (common/ProgramInstance.h); one of that name from another folder is a squatter of the name and
// does not count. The instance found is held by a handle that can only wait on it and read its
// image: while it runs, no process list is walked; once it has ended, the next question walks
// the list again.

#include "base/Win32Handles.h"
#include "common/ProcessUtils.h"

#include <windows.h>

#include <string>
#include <vector>

namespace watcher {

class RunningProcess {
public:
    // The identifiers of the listed processes of that file name: the process list's answer.
    using ProcessIdLister = std::vector<DWORD> (*)(const char* exeName);

    // `exeName`: compared as the process list names it (file name only, case-sensitive).
    // `programPath`: the program's full path in the ANSI code page; empty, nothing counts.
    // `listProcessIds` is the process list; tests hand in a list of their own.
    RunningProcess(const char* exeName, const std::string& programPath,
                   ProcessIdLister listProcessIds = &FindProcessIds);

    [[nodiscard]] bool IsRunning();

private:
    [[nodiscard]] bool HeldStillRuns() const;

    const char* exeName_;
    std::wstring programPath_;
    ProcessIdLister listProcessIds_;
    base::UniqueHandle held_;
};

}  // namespace watcher
