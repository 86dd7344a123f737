#pragma once
// What a start of the service program turns into, decided from the service's state, from what
// its registration names and from where this program runs.

#include <windows.h>

enum class StartupAction {
    BecomeService,          // the SCM has just launched us: hand the main thread to the dispatcher
    Install,                // no such service (or no SCM): install it, then start it
    Start,                  // stopped: start it
    Nothing,                // running: nothing to do
    AskStop,                // any other state: offer to stop it
    RefuseOutsideFolder,    // started by hand away from the program folder: say so, touch nothing
    CorrectRegistration,    // registered for another program: point it at this one, then start it
    RefuseFolderNotOurs,    // the program folder is not ours and no service exists: say so, register nothing
    LeaveDisabled,          // the program folder is not ours: stop and disable the registration, say so
};

struct StartupFacts {
    bool serviceOpened = false;        // the SCM and the service could be opened
    bool statusQueried = false;        // QueryServiceStatus succeeded; a failed query counts as state 0
    DWORD state = 0;                   // the state it returned
    bool registeredForServer = false;  // the registration names the program folder's server
    bool runsAsServer = false;         // this program is the program folder's server
    bool folderOurs = false;           // the program folder is ours as it stands (asked only of the server)
};

[[nodiscard]] constexpr StartupAction DecideStartup(const StartupFacts& facts) noexcept {
    const DWORD effective = facts.serviceOpened && facts.statusQueried ? facts.state : 0;
    // Only the SCM's own start can make a process of the dispatcher: the service decides there,
    // before its watcher runs, whether it runs from the right place.
    if (facts.serviceOpened && effective == SERVICE_START_PENDING) {
        return StartupAction::BecomeService;
    }
    if (!facts.runsAsServer) {
        return StartupAction::RefuseOutsideFolder;
    }
    // LocalSystem never runs from, nor is pointed at, a folder others can write.
    if (!facts.folderOurs) {
        return facts.serviceOpened ? StartupAction::LeaveDisabled : StartupAction::RefuseFolderNotOurs;
    }
    if (!facts.serviceOpened) {
        return StartupAction::Install;
    }
    if (!facts.registeredForServer) {
        return StartupAction::CorrectRegistration;
    }
    switch (effective) {
    case SERVICE_STOPPED:
        return StartupAction::Start;
    case SERVICE_RUNNING:
        return StartupAction::Nothing;
    default:
        return StartupAction::AskStop;
    }
}
