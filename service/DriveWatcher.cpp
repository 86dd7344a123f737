#include "service/DriveWatcher.h"

#include "common/DriveManager.h"
#include "common/ProcessUtils.h"
#include "service/ServiceHost.h"

#include <cstdio>
#include <memory>
#include <new>

namespace watcher {

void SystemEnvironment::Enumerate(DriveRecordList& records) { manager_.Enumerate(records); }

SecurityState SystemEnvironment::GetSecurityState(int index) { return manager_.GetSecurityState(index); }

bool SystemEnvironment::IsClientRunning() { return IsProcessRunning(clientProcessName_); }

bool SystemEnvironment::LaunchClient() {
    char commandLine[kCommandLineBytes] = {};
    std::snprintf(commandLine, sizeof commandLine, "%s", clientPath_);
    return LaunchAsUser(commandLine, true);
}

TickOutcome Tick(Environment& environment, State& state, bool running) {
    if (!running) {
        return TickOutcome::Leave;
    }
    environment.Enumerate(state.records);
    if (state.records.empty()) {
        state.clientLaunched = false;  // every drive is gone: the next locked one launches again
        return TickOutcome::Continue;
    }
    bool lockedFound = false;
    for (const DriveRecord& record : state.records) {
        if (environment.GetSecurityState(record.index) == SecurityState::Locked) {
            lockedFound = true;
            break;
        }
    }
    if (!lockedFound || environment.IsClientRunning() || state.clientLaunched) {
        return TickOutcome::Continue;
    }
    if (environment.LaunchClient()) {
        state.clientLaunched = true;
    }
    return TickOutcome::Continue;
}

}  // namespace watcher

namespace {

// The service's one drive manager and the watcher's state: process-wide, used by the watcher
// thread alone, released at process exit.
std::unique_ptr<DriveManager> serviceDriveManager;
watcher::State watcherState;

// Without a manager there is nothing to scan with; it is tried again at every tick.
DriveManager* EnsureDriveManager() noexcept {
    if (!serviceDriveManager) {
        try {
            serviceDriveManager = std::make_unique<DriveManager>();
        } catch (...) {
            serviceDriveManager.reset();
        }
    }
    return serviceDriveManager.get();
}

bool HostRunning() noexcept {
    const ServiceHost* host = ServiceHost::Current();
    return host != nullptr && host->running != 0;
}

watcher::TickOutcome RunTick() noexcept {
    const bool running = HostRunning();
    if (!running) {
        return watcher::TickOutcome::Leave;
    }
    DriveManager* manager = EnsureDriveManager();
    if (manager == nullptr) {
        return watcher::TickOutcome::Continue;
    }
    try {
        watcher::SystemEnvironment environment(*manager);
        return watcher::Tick(environment, watcherState, running);
    } catch (...) {
        // An allocation that failed in a listing: the next tick starts afresh.
        watcherState.records.clear();
        return watcher::TickOutcome::Continue;
    }
}

}  // namespace

DWORD WINAPI WatcherThread(void*) noexcept {
    (void)EnsureDriveManager();
    MSG message{};
    ::PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the queue
    const UINT_PTR timer = ::SetTimer(nullptr, watcher::kTimerId, watcher::kTimerPeriodMs, nullptr);
    for (;;) {
        const BOOL result = ::GetMessageA(&message, nullptr, 0, 0);
        if (result == 0) {
            break;
        }
        if (result == -1) {
            continue;
        }
        if (message.message == WM_TIMER) {
            if (RunTick() == watcher::TickOutcome::Leave) {
                break;
            }
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    if (timer != 0) {
        ::KillTimer(nullptr, timer);
    }
    watcherState.records.clear();
    watcherState.records.shrink_to_fit();
    return 0;
}
