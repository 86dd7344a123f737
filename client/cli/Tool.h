#pragma once
// vqssd: the drive operations of the client's window from a command line, for scripts and for a
// recovery environment where the window cannot run. The same operations as the window
// (client/password, client/reset), the same texts (client/text).

#include "client/cli/ToolExit.h"
#include "client/volumes/VolumeAccess.h"

#include <windows.h>

#include <string>
#include <vector>

struct ToolEnvironment {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    // The code page of texts written to a pipe or a file; 0: as the system's console tools write
    // there (ToolConsole.h).
    UINT outputCodePage = 0;
    // Whether the process has administrator rights; the program passes ProcessIsElevated.
    bool (*isElevated)() noexcept = nullptr;
    // Whether this computer's sealed passwords may be used: only by the session's own user
    // (client/trust/SessionAccount.h). The program passes trust::RunsAsSessionUser; null: never.
    bool (*runsAsSessionUser)() = nullptr;
    // Tests: the volumes a lock works on, where the system's would not refuse (under Wine a
    // volume locks with files open). Null: the system's.
    VolumeAccess* volumes = nullptr;
};

// Runs one command line (without the program's name) and answers its exit code.
[[nodiscard]] ToolExit RunTool(const std::vector<std::wstring>& arguments, const ToolEnvironment& environment);
