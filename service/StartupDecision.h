#pragma once
// What a start of the service program turns into, decided from the service's state.

#include <windows.h>

enum class StartupAction {
    BecomeService,  // the SCM has just launched us: hand the main thread to the dispatcher
    Install,        // no such service (or no SCM): install it, then start it
    Start,          // stopped: start it
    Nothing,        // running: nothing to do
    AskStop,        // any other state: offer to stop it
};

// serviceOpened: the SCM and the service could be opened. statusQueried: QueryServiceStatus
// succeeded; a failed query counts as state 0.
[[nodiscard]] constexpr StartupAction DecideStartup(bool serviceOpened, bool statusQueried, DWORD state) noexcept {
    if (!serviceOpened) {
        return StartupAction::Install;
    }
    const DWORD effective = statusQueried ? state : 0;
    switch (effective) {
    case SERVICE_START_PENDING:
        return StartupAction::BecomeService;
    case SERVICE_STOPPED:
        return StartupAction::Start;
    case SERVICE_RUNNING:
        return StartupAction::Nothing;
    default:
        return StartupAction::AskStop;
    }
}
