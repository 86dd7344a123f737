#pragma once
// What is done to the service's registration when its program folder cannot be made ours.
//
// The service runs as LocalSystem and starts automatically: a registration that names (or would
// be pointed at) a folder others can write hands SYSTEM to whoever swaps a program in there. So
// such a registration is never started nor corrected; it is stopped and its start type set to
// disabled, and only a set-up that has made the folder ours again brings it back.

#include <windows.h>

namespace service_registration {

inline constexpr const char* kServiceName = "VelquoraSSDServer";

enum class StopFirst {
    Yes,  // a process that runs under the name is asked to stop and awaited (bounded)
    No,   // the service itself, on its way to report stopped
};

// Stops (when asked) and disables the service `name`. ERROR_SUCCESS also when there is no such
// service; otherwise the error of the step that failed. A process that does not stop in time
// keeps running, but is never started again.
[[nodiscard]] DWORD LeaveStoppedAndDisabled(const char* name, StopFirst stop);

// Asks what runs under `service` (opened with SERVICE_QUERY_STATUS | SERVICE_STOP) to stop,
// unless it is stopped, and waits for it (bounded). True once it reports stopped.
[[nodiscard]] bool StopAndWait(SC_HANDLE service);

// The start type of `name` (SERVICE_DISABLED and so on); 0 when it cannot be read.
[[nodiscard]] DWORD StartTypeOf(const char* name);

}  // namespace service_registration
