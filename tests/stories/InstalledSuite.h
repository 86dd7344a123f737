#pragma once
// What the system shows of the suite's installs: the program folders, the services in the SCM
// and the server processes of both generations; and the set-ups a story starts from.

#include "TestSupport.h"

#include <windows.h>

#include <string>

namespace installed {

inline constexpr const char* kProgramFolder = testsupport::kInstalledFolder;
using testsupport::kServiceName;

// The service's configuration as the SCM holds it.
struct ServiceConfig {
    bool read = false;
    std::string binaryPath;
    DWORD startType = 0;
    DWORD serviceType = 0;
};
[[nodiscard]] ServiceConfig ReadServiceConfig(const char* serviceName);

[[nodiscard]] bool ServiceRunning(const char* serviceName);
[[nodiscard]] bool WaitForServiceRunning(DWORD timeoutMs);
// Waits until the service is no longer known to the SCM.
[[nodiscard]] bool WaitForServiceGone(const char* serviceName, DWORD timeoutMs);

// No install of either generation: no server process, client, service or program folder.
void RemoveEveryGeneration();
// The current suite installed as the product's set-up leaves it, from the build's own files,
// and its service running; nothing is done when the service runs already.
[[nodiscard]] bool EnsureSuiteInstalled();
// The previous generation as an older set-up left it: its server "Grelvanto.exe" running from
// "C:\ProgramData\VelquoraApps" and its service "VelquoraSSD".
[[nodiscard]] bool InstallPreviousGeneration();

// The files a set-up puts into the program folder, relative to it.
[[nodiscard]] const char* const* SuiteFiles();

}  // namespace installed
