#include "service/ServiceHost.h"

#include "common/ChineseMessageBox.h"
#include "service/DriveWatcher.h"
#include "service/ServiceTexts.h"
#include "service/StartupDecision.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

ServiceHost* currentHost = nullptr;

constexpr std::size_t kServiceNameBytes = 256;
constexpr std::size_t kMessageBytes = 1000;
constexpr std::size_t kDescriptionBytes = 100;
constexpr DWORD kModulePathLimit = MAX_PATH;

void ShowMessage(const ServiceHost& host, const char* text, UINT style) {
    (void)ShowChineseMessageBox(text, host.serviceName.c_str(), style);
}

}  // namespace

program_folder::FolderStatus SecureRegisteredFolder(const std::wstring& programPath,
                                                   program_folder::FolderSecurityWriter& writer) {
    if (!program_folder::IsInProgramFolder(programPath)) {
        return {};
    }
    return program_folder::SecureProgramFolder(program_folder::kProgramFolder, writer);
}

ServiceHost::ServiceHost(const char* name) : displayName(name), serviceName(name) { currentHost = this; }

ServiceHost::~ServiceHost() {
    if (currentHost == this) {
        currentHost = nullptr;
    }
}

ServiceHost* ServiceHost::Current() noexcept { return currentHost; }

void ServiceHost::Run() {
    bool opened = false;
    bool queried = false;
    SERVICE_STATUS status{};
    {
        base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (manager) {
            base::UniqueServiceHandle service(::OpenServiceA(manager.get(), serviceName.c_str(), GENERIC_READ));
            if (service) {
                opened = true;
                queried = ::QueryServiceStatus(service.get(), &status) != FALSE;
            }
        }
    }  // both handles are closed before acting

    StartupAction action = DecideStartup(opened, queried, status.dwCurrentState);
    if (action == StartupAction::Install) {
        if (!Install()) {
            return;  // a failed creation stays silent
        }
        action = StartupAction::Start;
    }
    switch (action) {
    case StartupAction::BecomeService:
        RunAsService();
        break;
    case StartupAction::Start:
        if (!Start()) {
            ShowMessage(*this, service_texts::kStartFailed, MB_OK);
        }
        break;
    case StartupAction::Nothing:
        break;
    case StartupAction::AskStop:
        if (ShowChineseMessageBox(service_texts::kStopQuestion, serviceName.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            (void)Stop();  // the answer to the stop control is not looked at
        }
        break;
    case StartupAction::Install:
        break;
    }
}

void ServiceHost::RunAsService() {
    char name[kServiceNameBytes] = {};
    std::snprintf(name, sizeof name, "%s", serviceName.c_str());
    SERVICE_TABLE_ENTRYA table[] = {{name, &ServiceHost::ServiceMain}, {nullptr, nullptr}};
    if (::StartServiceCtrlDispatcherA(table)) {
        return;  // the service has stopped
    }
    const DWORD error = ::GetLastError();
    char message[kMessageBytes] = {};
    std::snprintf(message, sizeof message, service_texts::kDispatcherFailed, static_cast<int>(error));
    ShowMessage(*this, message, MB_OK);
}

bool ServiceHost::Install() {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) {
        return false;
    }
    char modulePath[kModulePathLimit + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, modulePath, kModulePathLimit);
    if (length == 0 || length >= kModulePathLimit) {
        // A truncated path would register a program that does not exist.
        manager.reset();
        ShowMessage(*this, service_texts::kNoModulePath, MB_ICONERROR);
        return false;
    }
    wchar_t widePath[kModulePathLimit + 1] = {};
    const DWORD wideLength = ::GetModuleFileNameW(nullptr, widePath, kModulePathLimit);
    program_folder::SystemFolderSecurityWriter folderWriter;
    if (wideLength == 0 || wideLength >= kModulePathLimit ||
        !SecureRegisteredFolder(std::wstring(widePath, wideLength), folderWriter).ok()) {
        return false;  // never register LocalSystem to run from a folder others may write to
    }
    char quotedPath[kModulePathLimit + 3] = {};
    std::snprintf(quotedPath, sizeof quotedPath, "\"%s\"", modulePath);

    base::UniqueServiceHandle service(::CreateServiceA(
        manager.get(), serviceName.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
        SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, quotedPath,
        nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) {
        return false;
    }
    char description[kDescriptionBytes] = {};
    static_assert(std::char_traits<char>::length(service_texts::kDescription) < kDescriptionBytes);
    std::memcpy(description, service_texts::kDescription, std::char_traits<char>::length(service_texts::kDescription));
    SERVICE_DESCRIPTIONA descriptionInfo{description};
    (void)::ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &descriptionInfo);
    return true;
}

bool ServiceHost::Start() {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        return false;
    }
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
    if (!service) {
        return false;
    }
    return ::StartServiceA(service.get(), 0, nullptr) != FALSE;
}

bool ServiceHost::Stop() {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        return false;
    }
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
    if (!service) {
        return false;
    }
    SERVICE_STATUS status{};
    (void)::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    return true;
}

BOOL ServiceHost::ReportStatus(DWORD state, DWORD checkpoint, DWORD waitHint, DWORD exitCode) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    status.dwWin32ExitCode = exitCode;
    status.dwServiceSpecificExitCode = 0;
    status.dwCheckPoint = checkpoint;
    status.dwWaitHint = waitHint;
    currentState = state;
    if (!::SetServiceStatus(statusHandle, &status)) {
        running = 0;
        return FALSE;
    }
    return TRUE;
}

bool ServiceHost::StartWatcher() {
    running = 1;
    watcherThread.reset(::CreateThread(nullptr, 0, &WatcherThread, stopEvent.get(), 0, nullptr));
    if (!watcherThread) {
        running = 0;
        return false;
    }
    return true;
}

void WINAPI ServiceHost::ServiceMain(DWORD, LPSTR*) noexcept {
    if (ServiceHost* host = Current()) {
        host->ServiceMainBody();
    }
}

void ServiceHost::ServiceMainBody() {
    statusHandle = ::RegisterServiceCtrlHandlerA(serviceName.c_str(), &ServiceHost::ControlHandler);
    if (statusHandle == nullptr) {
        return;
    }
    if (!ReportStatus(SERVICE_START_PENDING, 1, 3000)) {
        return;
    }
    stopEvent.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent) {
        return;
    }
    if (!ReportStatus(SERVICE_START_PENDING, 2, 1000)) {
        return;
    }
    if (!StartWatcher()) {
        return;
    }
    if (!ReportStatus(SERVICE_RUNNING, 0, 0)) {
        // The watcher saw `running` cleared and ends at its next tick; wait for it so that its
        // handle and the drive manager are not in use when the process leaves.
        ::WaitForSingleObject(watcherThread.get(), INFINITE);
        watcherThread.reset();
        return;
    }
    // The stop, or the watcher ending on its own (its timer could not be started): either way
    // the service stops, and a watcher's error is what it stops with.
    const HANDLE waitFor[] = {stopEvent.get(), watcherThread.get()};
    (void)::WaitForMultipleObjects(2, waitFor, FALSE, INFINITE);
    running = 0;
    // The stop event wakes the watcher at once; it ends within one tick.
    ::WaitForSingleObject(watcherThread.get(), INFINITE);
    DWORD watcherResult = ERROR_SUCCESS;
    if (!::GetExitCodeThread(watcherThread.get(), &watcherResult)) {
        watcherResult = ERROR_SUCCESS;
    }
    watcherThread.reset();
    (void)ReportStatus(SERVICE_STOPPED, 0, 0, watcherResult);
    // A second stop or a shutdown may still signal the event until stopped is reported.
    stopEvent.reset();
}

void WINAPI ServiceHost::ControlHandler(DWORD control) noexcept {
    if (ServiceHost* host = Current()) {
        host->HandleControl(control);
    }
}

void ServiceHost::HandleControl(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        (void)ReportStatus(SERVICE_STOP_PENDING, 1, 3000);
        running = 0;
        if (stopEvent) {
            ::SetEvent(stopEvent.get());
        }
        break;
    default:
        (void)ReportStatus(currentState, 0, 0);
        break;
    }
}
