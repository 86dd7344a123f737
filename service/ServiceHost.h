#pragma once
// The service program: its own installer when started by hand, the service when the SCM starts it.

#include "base/Win32Handles.h"
#include "common/ProgramFolder.h"

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

// The service registers itself only as the program folder's server, and only while that folder is
// ours as it stands: the server runs from it, so it cannot remove and remake it here (the client's
// set-up does that before it copies anything in). ERROR_BAD_PATHNAME for a program elsewhere,
// ERROR_INVALID_OWNER (or the read's error) for a folder made or changed by someone else.
[[nodiscard]] program_folder::FolderStatus CheckRegisteredFolder(const std::wstring& programPath,
                                                                 base::SecurityReader& reader);

class ServiceHost {
public:
    static constexpr const char* kName = "VelquoraSSDServer";

    // Builds the one host of the process from the single name used as service and display name;
    // the dispatcher's callbacks reach it through Current().
    explicit ServiceHost(const char* name);
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    [[nodiscard]] static ServiceHost* Current() noexcept;

    // Decides from the service's state what this process is, and acts on it.
    void Run();
    // False, and nothing registered, also when this program is not the program folder's server
    // or the program folder cannot be secured.
    [[nodiscard]] bool Install();
    // False, and nothing started, also when the registration names any other program than the
    // program folder's server (ERROR_BAD_PATHNAME), or when that folder is not ours as it stands
    // (ERROR_INVALID_OWNER).
    [[nodiscard]] bool Start();
    // Points a registration that names another program at this one (the program folder's
    // server), stopping what runs under it first. ERROR_SUCCESS, or the error of the step that
    // failed; nothing is started either way. While the program folder is not ours the
    // registration keeps what it names and is left stopped and disabled (ERROR_INVALID_OWNER).
    [[nodiscard]] DWORD CorrectRegistration();
    [[nodiscard]] bool Stop();
    // Nonzero when the SCM took the report; a failed report clears `running`. `exitCode` is the
    // Win32 error a stopped service ends with. The controls accepted follow the state and
    // whether the drives lock with the computer (service/AutoLockDecision.h).
    BOOL ReportStatus(DWORD state, DWORD checkpoint, DWORD waitHint, DWORD exitCode = ERROR_SUCCESS);
    // The setting to lock the drives with the computer and the organisation's policy on it, as
    // read now; a change of what they decide while running is reported to the SCM with the
    // controls it accepts.
    void UseAutoLock(bool setting, std::optional<bool> forcedByPolicy);
    [[nodiscard]] bool StartWatcher();

    // Callbacks of the dispatcher: nothing may leave them by an exception.
    static void WINAPI ServiceMain(DWORD argumentCount, LPSTR* arguments) noexcept;
    static DWORD WINAPI ControlHandler(DWORD control, DWORD eventType, void* eventData, void* context) noexcept;
    // What the handler does with a control: stop, a notification that locks the drives (the
    // watcher is asked to, through `autoLockRequest`), or the state reported again.
    DWORD HandleControl(DWORD control, DWORD eventType);

    base::UniqueHandle watcherThread;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;  // owned by the SCM, never closed
    base::UniqueHandle stopEvent;
    std::atomic<LONG> running{0};
    // What the setting and the policy decided when last read (the controls accepted follow it),
    // and the setting alone: a notification weighs it against the policy as read then.
    std::atomic<bool> autoLock{false};
    std::atomic<bool> autoLockSetting{false};
    // Set by the handler when the computer locks, sleeps or signs out with the setting on; the
    // watcher locks the open drives when it sees it (auto-reset).
    base::UniqueHandle autoLockRequest;
    std::atomic<DWORD> currentState{0};
    std::string displayName;
    std::string serviceName;

private:
    void RunAsService();
    void ShowRegistrationNotCorrected(DWORD error);
    // Stops and disables the registration because the program folder is not ours, and says so.
    void LeaveDisabled();
    void ServiceMainBody();
    // Until the stop, or the watcher's end: follows the setting as it changes.
    void WaitForStop();

    // One report at a time: the handler's thread and ServiceMain's both report.
    base::CriticalSection reporting_;
};
