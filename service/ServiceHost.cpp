#include "service/ServiceHost.h"

#include "common/AuditLog.h"
#include "common/ChineseMessageBox.h"
#include "common/EventSource.h"
#include "common/OrganisationPolicies.h"
#include "common/ServiceRegistration.h"
#include "common/SystemProgramData.h"
#include "client/operations/AutoLockSettings.h"
#include "service/AutoLockDecision.h"
#include "service/DriveWatcher.h"
#include "service/KeyChangeWatch.h"
#include "service/PoliciesAtStart.h"
#include "service/ServerPath.h"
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
// What a service process started away from the program folder stops with.
constexpr DWORD kOutsideProgramFolderExitCode = ERROR_BAD_PATHNAME;
// What it stops with when it runs from the program folder but that folder is not ours.
constexpr DWORD kFolderNotOursExitCode = ERROR_INVALID_OWNER;

void ShowMessage(const ServiceHost& host, const char* text, UINT style) {
    (void)ShowChineseMessageBox(text, host.serviceName.c_str(), style);
}

// A text that names the program folder, with the folder in it.
std::string WithProgramFolder(const char* format) {
    return service_texts::FormatWithFolder(format, program_folder::AnsiPath(program_folder::ProgramFolder()));
}

// The program's own path in double quotes, nothing after it: the binary path it registers.
// Empty when the path cannot be read whole (a truncated one would name a program that does not
// exist).
std::string QuotedOwnPath() {
    char modulePath[kModulePathLimit + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, modulePath, kModulePathLimit);
    if (length == 0 || length >= kModulePathLimit) {
        return {};
    }
    std::string quoted(1, '"');
    quoted.append(modulePath, length);
    quoted.push_back('"');
    return quoted;
}

// The events' source, naming the program folder's server (this program, checked to be it) as the
// module with their texts. A log that cannot be registered costs the events' texts, not the
// service.
void RegisterEventSource() { (void)event_source::Register(server_path::ProgramFolderServer()); }

std::wstring WideName(const std::string& name) { return std::wstring(name.begin(), name.end()); }

bool RunsAsProgramFolderServer() { return server_path::IsProgramFolderServer(server_path::OwnProgramPath()); }

bool RegisteredForProgramFolderServer(SC_HANDLE service) {
    std::wstring binaryPath;
    return server_path::ReadRegisteredBinaryPath(service, binaryPath) == ERROR_SUCCESS &&
           server_path::IsProgramFolderServerCommand(binaryPath);
}

}  // namespace

program_folder::FolderStatus CheckRegisteredFolder(const std::wstring& programPath, base::SecurityReader& reader) {
    if (!program_folder::IsInProgramFolder(programPath)) {
        return program_folder::FolderStatus{ERROR_BAD_PATHNAME, programPath};
    }
    const base::FolderOwnership ownership = program_folder::CheckProgramFolder(program_folder::ProgramFolder(), reader);
    if (ownership.ours()) {
        return {};
    }
    return program_folder::FolderStatus{ownership.error != ERROR_SUCCESS ? ownership.error : ERROR_INVALID_OWNER,
                                        ownership.entry};
}

ServiceHost::ServiceHost(const char* name) : displayName(name), serviceName(name) { currentHost = this; }

ServiceHost::~ServiceHost() {
    if (currentHost == this) {
        currentHost = nullptr;
    }
}

ServiceHost* ServiceHost::Current() noexcept { return currentHost; }

void ServiceHost::Run() {
    StartupFacts facts;
    facts.runsAsServer = RunsAsProgramFolderServer();
    facts.folderOurs = facts.runsAsServer && program_folder::IsProgramFolderOurs();
    {
        base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (manager) {
            base::UniqueServiceHandle service(::OpenServiceA(manager.get(), serviceName.c_str(), GENERIC_READ));
            if (service) {
                SERVICE_STATUS status{};
                facts.serviceOpened = true;
                facts.statusQueried = ::QueryServiceStatus(service.get(), &status) != FALSE;
                facts.state = status.dwCurrentState;
                facts.registeredForServer = RegisteredForProgramFolderServer(service.get());
            }
        }
    }  // both handles are closed before acting

    StartupAction action = DecideStartup(facts);
    if (action == StartupAction::Install) {
        if (!Install()) {
            return;  // a failed creation stays silent
        }
        action = StartupAction::Start;
    }
    if (action == StartupAction::CorrectRegistration) {
        const DWORD error = CorrectRegistration();
        if (error != ERROR_SUCCESS) {
            ShowRegistrationNotCorrected(error);
            return;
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
    case StartupAction::RefuseOutsideFolder:
        ShowMessage(*this, WithProgramFolder(service_texts::kOnlyFromProgramFolder).c_str(), MB_OK | MB_ICONERROR);
        break;
    case StartupAction::RefuseFolderNotOurs:
        ShowMessage(*this, WithProgramFolder(service_texts::kProgramFolderNotOurs).c_str(), MB_OK | MB_ICONERROR);
        break;
    case StartupAction::LeaveDisabled:
        LeaveDisabled();
        break;
    case StartupAction::Install:
    case StartupAction::CorrectRegistration:
        break;
    }
}

void ServiceHost::LeaveDisabled() {
    const DWORD error =
        service_registration::LeaveStoppedAndDisabled(serviceName.c_str(), service_registration::StopFirst::Yes);
    if (error != ERROR_SUCCESS) {
        ShowRegistrationNotCorrected(error);
        return;
    }
    ShowMessage(*this, WithProgramFolder(service_texts::kProgramFolderNotOursServiceDisabled).c_str(), MB_OK | MB_ICONERROR);
}

void ServiceHost::ShowRegistrationNotCorrected(DWORD error) {
    char message[kMessageBytes] = {};
    std::snprintf(message, sizeof message, service_texts::kRegistrationNotCorrected, static_cast<int>(error));
    ShowMessage(*this, message, MB_OK | MB_ICONERROR);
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
    const std::string quotedPath = QuotedOwnPath();
    if (quotedPath.empty()) {
        manager.reset();
        ShowMessage(*this, service_texts::kNoModulePath, MB_ICONERROR);
        return false;
    }
    const std::wstring ownPath = server_path::OwnProgramPath();
    if (!server_path::IsProgramFolderServer(ownPath)) {
        return false;
    }
    // Never register LocalSystem to run from a folder others may have made or may write to.
    base::SystemSecurityReader reader;
    if (!CheckRegisteredFolder(ownPath, reader).ok()) {
        manager.reset();
        ShowMessage(*this, WithProgramFolder(service_texts::kProgramFolderNotOurs).c_str(), MB_OK | MB_ICONERROR);
        return false;
    }

    base::UniqueServiceHandle service(::CreateServiceA(
        manager.get(), serviceName.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
        SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
        quotedPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) {
        return false;
    }
    char description[kDescriptionBytes] = {};
    static_assert(std::char_traits<char>::length(service_texts::kDescription) < kDescriptionBytes);
    std::memcpy(description, service_texts::kDescription, std::char_traits<char>::length(service_texts::kDescription));
    SERVICE_DESCRIPTIONA descriptionInfo{description};
    (void)::ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &descriptionInfo);
    RegisterEventSource();
    audit::ProcessEventLog().Write(audit::EventId::ServiceInstalled, WideName(serviceName), ownPath);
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
    if (!RegisteredForProgramFolderServer(service.get())) {
        ::SetLastError(ERROR_BAD_PATHNAME);  // LocalSystem would run whatever that names
        return false;
    }
    if (!program_folder::IsProgramFolderOurs()) {
        // The registration names the program folder: while others can write there, nothing starts.
        ::SetLastError(ERROR_INVALID_OWNER);
        return false;
    }
    // Registered here too, so that a service installed by a build without events gets its source.
    RegisterEventSource();
    if (!::StartServiceA(service.get(), 0, nullptr)) {
        return false;
    }
    audit::ProcessEventLog().Write(audit::EventId::ServiceStarted, WideName(serviceName));
    return true;
}

DWORD ServiceHost::CorrectRegistration() {
    const std::string quotedPath = QuotedOwnPath();
    if (quotedPath.empty() || !RunsAsProgramFolderServer()) {
        return ERROR_BAD_PATHNAME;  // only the program folder's server puts itself in
    }
    if (!program_folder::IsProgramFolderOurs()) {
        // Never pointed at a folder others can write: what is registered stays as it is, stopped
        // and disabled.
        const DWORD error =
            service_registration::LeaveStoppedAndDisabled(serviceName.c_str(), service_registration::StopFirst::Yes);
        return error != ERROR_SUCCESS ? error : ERROR_INVALID_OWNER;
    }
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        return ::GetLastError();
    }
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), serviceName.c_str(),
                                                     SERVICE_QUERY_STATUS | SERVICE_STOP | SERVICE_CHANGE_CONFIG));
    if (!service) {
        return ::GetLastError();
    }
    // Another program runs under our name as LocalSystem: it goes first. One that does not stop
    // in time is still cut off from its next start; ours then cannot start beside it, and the
    // failed start says so.
    (void)service_registration::StopAndWait(service.get());
    if (!::ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                quotedPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        return ::GetLastError();
    }
    return ERROR_SUCCESS;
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
    const base::CriticalSectionLock one(reporting_);
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = AcceptedControls(state, autoLock);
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

void ServiceHost::UseAutoLock(bool setting, std::optional<bool> forcedByPolicy) {
    const bool wanted = auto_lock::AutoLockWanted(setting, forcedByPolicy);
    const base::CriticalSectionLock one(reporting_);
    autoLockSetting = setting;
    if (autoLock.exchange(wanted) == wanted) {
        return;  // unchanged: nothing is reported
    }
    if (currentState == SERVICE_RUNNING) {
        (void)ReportStatus(SERVICE_RUNNING, 0, 0);  // the SCM learns of the controls now accepted
    }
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
    statusHandle = ::RegisterServiceCtrlHandlerExA(serviceName.c_str(), &ServiceHost::ControlHandler, this);
    if (statusHandle == nullptr) {
        return;
    }
    if (!RunsAsProgramFolderServer()) {
        // Started through a registration that names this program elsewhere (left by an older
        // build, or made by someone else): the watcher would load JMUsbDll.dll from here as
        // LocalSystem. Nothing runs; the SCM records why the service stopped.
        (void)ReportStatus(SERVICE_STOPPED, 0, 0, kOutsideProgramFolderExitCode);
        return;
    }
    if (!program_folder::IsProgramFolderOurs()) {
        // The program folder is not ours (made or changed by someone else): nothing is loaded from
        // it as LocalSystem, and the next start is cut off until a set-up makes it ours again.
        (void)service_registration::LeaveStoppedAndDisabled(serviceName.c_str(),
                                                            service_registration::StopFirst::No);
        (void)ReportStatus(SERVICE_STOPPED, 0, 0, kFolderNotOursExitCode);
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
    autoLockRequest.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));  // without it, no drive locks
    const OrganisationPolicies policies = ReadOrganisationPolicies();
    ApplyPoliciesAtStart(policies, WideName(serviceName));
    // Read before the first report of running, which names the controls it implies.
    UseAutoLock(auto_lock::AutoLockSettings().LockWithComputer(), policies.lockWithComputer);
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
    WaitForStop();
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

void ServiceHost::WaitForStop() {
    // The setting is watched where it is kept, and the policies where Group Policy writes them:
    // a change made by the window, the tool, an administrator or Group Policy is followed without
    // a restart. Without a watch, what was read last stays.
    const auto_lock::AutoLockSettings settings;
    KeyChangeWatch setting;
    KeyChangeWatch policy;
    const auto watchSetting = [&] {
        base::UniqueRegistryKey key;
        if (settings.OpenSettingsKey(KEY_NOTIFY | KEY_QUERY_VALUE, key) != ERROR_SUCCESS ||
            !setting.Watch(std::move(key), false)) {
            setting.Stop();
        }
    };
    const auto follow = [&] { UseAutoLock(settings.LockWithComputer(), ReadOrganisationPolicies().lockWithComputer); };
    watchSetting();
    (void)WatchPolicyKey(policy);
    follow();  // a change made before the watches began is not missed

    // The stop, or the watcher ending on its own (its timer could not be started): either way
    // the service stops, and a watcher's error is what it stops with.
    for (;;) {
        HANDLE waitFor[4] = {stopEvent.get(), watcherThread.get()};
        KeyChangeWatch* watches[4] = {};
        DWORD count = 2;
        for (KeyChangeWatch* watched : {&setting, &policy}) {
            if (watched->watching()) {
                watches[count] = watched;
                waitFor[count++] = watched->changed();
            }
        }
        const DWORD woken = ::WaitForMultipleObjects(count, waitFor, FALSE, INFINITE);
        if (woken < WAIT_OBJECT_0 + 2 || woken >= WAIT_OBJECT_0 + count) {
            return;
        }
        // Only the watch that fired is taken again (its key may have been deleted and made
        // anew): closing a key still watched would signal its event for nothing.
        if (watches[woken - WAIT_OBJECT_0] == &setting) {
            watchSetting();
        } else {
            (void)WatchPolicyKey(policy);
        }
        follow();
    }
}

DWORD WINAPI ServiceHost::ControlHandler(DWORD control, DWORD eventType, void*, void* context) noexcept {
    auto* host = static_cast<ServiceHost*>(context);
    if (host == nullptr) {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    return host->HandleControl(control, eventType);
}

DWORD ServiceHost::HandleControl(DWORD control, DWORD eventType) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        (void)ReportStatus(SERVICE_STOP_PENDING, 1, 3000);
        running = 0;
        if (stopEvent) {
            ::SetEvent(stopEvent.get());
        }
        return NO_ERROR;
    case SERVICE_CONTROL_SESSIONCHANGE:
    case SERVICE_CONTROL_POWEREVENT:
        // The lock runs on the watcher's thread, which owns the drives; the handler returns at
        // once, so that the system's suspend or the session's change is never held up.
        // The policy is read again as the notification comes: one changed meanwhile counts.
        if (LocksDrives(control, eventType,
                        auto_lock::AutoLockWanted(autoLockSetting, ReadOrganisationPolicies().lockWithComputer)) &&
            autoLockRequest && running != 0) {
            ::SetEvent(autoLockRequest.get());
        }
        return NO_ERROR;  // a power event answered otherwise would refuse a suspend
    default:
        (void)ReportStatus(currentState, 0, 0);
        return NO_ERROR;
    }
}
