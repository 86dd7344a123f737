#pragma once
// vqssd's RunTool in the test's own process, with its standard output and error captured: for
// what only its seams reach (no rights, another account, volumes that refuse as Windows would).

#include "client/cli/Tool.h"

#include <string>
#include <vector>

struct CapturedRun {
    ToolExit code = ToolExit::Success;
    std::string output;
    std::string errors;
};

[[nodiscard]] bool NotElevated() noexcept;
[[nodiscard]] bool Elevated() noexcept;

// `outputCodePage` as ToolEnvironment has it (0: the console's).
CapturedRun RunCaptured(const std::vector<std::wstring>& line, bool (*isElevated)() noexcept,
                        bool (*runsAsSessionUser)() = nullptr, UINT outputCodePage = 0,
                        VolumeAccess* volumes = nullptr);
