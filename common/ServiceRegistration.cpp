#include "common/ServiceRegistration.h"

#include "base/Win32Handles.h"

#include <vector>

namespace service_registration {
namespace {

constexpr DWORD kStopWaitMs = 15000;
constexpr DWORD kStopPollMs = 250;

bool WaitForStopped(SC_HANDLE service) {
    // A service of ours stops within a watcher tick; another program under the name gets as long.
    const ULONGLONG deadline = ::GetTickCount64() + kStopWaitMs;
    for (;;) {
        SERVICE_STATUS status{};
        if (::QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED) {
            return true;
        }
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        ::Sleep(kStopPollMs);
    }
}

}  // namespace

DWORD LeaveStoppedAndDisabled(const char* name, StopFirst stop) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        return ::GetLastError();
    }
    base::UniqueServiceHandle service(
        ::OpenServiceA(manager.get(), name, SERVICE_QUERY_STATUS | SERVICE_STOP | SERVICE_CHANGE_CONFIG));
    if (!service) {
        const DWORD error = ::GetLastError();
        return error == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : error;
    }
    // Disabled first: a stop that takes long must not leave a window for another start.
    if (!::ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        return ::GetLastError();
    }
    if (stop == StopFirst::Yes && !StopAndWait(service.get())) {
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    return ERROR_SUCCESS;
}

bool StopAndWait(SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (::QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED) {
        return true;
    }
    // The answer is not looked at: the wait says whether it stopped.
    (void)::ControlService(service, SERVICE_CONTROL_STOP, &status);
    return WaitForStopped(service);
}

DWORD StartTypeOf(const char* name) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    base::UniqueServiceHandle service(manager ? ::OpenServiceA(manager.get(), name, SERVICE_QUERY_CONFIG) : nullptr);
    if (!service) {
        return 0;
    }
    DWORD needed = 0;
    (void)::QueryServiceConfigA(service.get(), nullptr, 0, &needed);  // asks for the size only
    if (needed == 0) {
        return 0;
    }
    // The configuration holds pointers: the buffer is aligned for them.
    std::vector<ULONG_PTR> buffer(needed / sizeof(ULONG_PTR) + 1);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!::QueryServiceConfigA(service.get(), config, static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR)), &needed)) {
        return 0;
    }
    return config->dwStartType;
}

}  // namespace service_registration
