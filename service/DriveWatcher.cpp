#include "service/DriveWatcher.h"

#include "client/operations/AutoLockSettings.h"
#include "client/volumes/VolumeAccess.h"
#include "common/DriveManager.h"
#include "common/ProcessUtils.h"
#include "common/ProgramFolder.h"
#include "common/SystemProgramData.h"
#include "service/AutoLock.h"
#include "service/LaunchRoute.h"
#include "service/ServiceHost.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace watcher {

const std::string& ClientPath() {
    static const std::string path = [] {
        const std::string folder = program_folder::AnsiPath(program_folder::ProgramFolder());
        return folder.empty() ? std::string() : folder + "\\VelquoraSSD.exe";
    }();
    return path;
}

void SystemEnvironment::Enumerate(DriveRecordList& records) { manager_.Enumerate(records); }

SecurityState SystemEnvironment::GetSecurityState(int index) { return manager_.GetSecurityState(index); }

bool SystemEnvironment::IsClientRunning() { return client_.IsRunning(); }

bool SystemEnvironment::LaunchClient() {
    const ConsoleUserFacts facts = ReadConsoleUserFacts();
    const LaunchRoute route =
        DecideLaunchRoute(ClassifyConsoleUser(facts.tokenObtained, facts.elevated, facts.limitedWithLinkedToken));
    char commandLine[kCommandLineBytes] = {};
    if (clientPath_.empty() || clientPath_.size() >= sizeof commandLine) {
        return false;
    }
    switch (route) {
    case LaunchRoute::ElevatedToken:
        std::snprintf(commandLine, sizeof commandLine, "%s", clientPath_.c_str());
        return LaunchAsUser(commandLine, true);
    case LaunchRoute::ElevationPrompt: {
        const std::string launcher = clientPath_.substr(0, clientPath_.find_last_of('\\') + 1) + kLauncherName;
        if (launcher.size() >= sizeof commandLine) {
            return false;
        }
        std::snprintf(commandLine, sizeof commandLine, "%s", launcher.c_str());
        return LaunchAsConsoleUserUnelevated(commandLine);
    }
    case LaunchRoute::None:
        break;
    }
    return false;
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
    // Once launched, the tick ends either way: the process list (costly to walk) is read only
    // when a launch may follow.
    if (!lockedFound || state.clientLaunched || environment.IsClientRunning()) {
        return TickOutcome::Continue;
    }
    if (environment.LaunchClient()) {
        state.clientLaunched = true;
    }
    return TickOutcome::Continue;
}

void AfterAutoLock(State& state, int drivesLocked) noexcept {
    if (drivesLocked > 0) {
        state.clientLaunched = true;
    }
}

UINT_PTR ThreadTimer::Start() { return ::SetTimer(nullptr, kTimerId, kTimerPeriodMs, nullptr); }

void ThreadTimer::Stop(UINT_PTR timer) { (void)::KillTimer(nullptr, timer); }

DWORD RunLoop(HANDLE stopEvent, TimerSource& timer, const std::function<TickOutcome()>& tick,
              const LoopRequest& request) noexcept {
    MSG message{};
    ::PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the queue
    ::SetLastError(ERROR_SUCCESS);
    const UINT_PTR timerId = timer.Start();
    if (timerId == 0) {
        // Without a timer no tick would ever come: end now and say why, rather than wait forever.
        const DWORD error = ::GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_INVALID_FUNCTION;
    }
    DWORD result = ERROR_SUCCESS;
    HANDLE handles[2] = {};
    DWORD handleCount = 0;
    DWORD stopIndex = MAXDWORD;
    DWORD requestIndex = MAXDWORD;
    if (stopEvent != nullptr) {
        stopIndex = handleCount;
        handles[handleCount++] = stopEvent;
    }
    if (request.event != nullptr && request.handle) {
        requestIndex = handleCount;
        handles[handleCount++] = request.event;
    }
    for (bool leave = false; !leave;) {
        const DWORD wait =
            ::MsgWaitForMultipleObjectsEx(handleCount, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (wait == WAIT_FAILED) {
            result = ::GetLastError();
            break;
        }
        if (stopIndex < handleCount && wait == WAIT_OBJECT_0 + stopIndex) {
            break;  // the stop
        }
        if (requestIndex < handleCount && wait == WAIT_OBJECT_0 + requestIndex) {
            try {
                request.handle();
            } catch (...) {
                // A request that failed is dropped; the next one asks afresh.
            }
            continue;
        }
        while (!leave && ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                leave = true;
            } else if (message.message == WM_TIMER && message.hwnd == nullptr) {
                try {
                    leave = tick() == TickOutcome::Leave;
                } catch (...) {
                    leave = false;  // a tick that failed is retried at the next timer message
                }
            } else {
                ::TranslateMessage(&message);
                ::DispatchMessageA(&message);
            }
        }
    }
    timer.Stop(timerId);
    return result;
}

}  // namespace watcher

namespace {

// The service's one drive manager and the watcher's state: process-wide, used by the watcher
// thread alone, released at process exit.
std::unique_ptr<DriveManager> serviceDriveManager;
watcher::State watcherState;

// Without a manager, or with one that bound no bridge library, there is nothing to scan with;
// both are tried again, every few ticks. A binding fails for reasons that pass: the program
// folder's check meets an entry being replaced or deleted at that moment, or the library is not
// there yet. Each try makes the same checks again (the folder's walk), so a library missing for
// good does not cost them at every tick.
constexpr int kTicksBetweenBindings = 5;
int ticksSinceBinding = 0;

DriveManager* EnsureDriveManager() noexcept {
    const bool unbound = !serviceDriveManager || !serviceDriveManager->bound();
    if (unbound && (!serviceDriveManager || ++ticksSinceBinding >= kTicksBetweenBindings)) {
        ticksSinceBinding = 0;
        try {
            serviceDriveManager.reset();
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

// The host asked: the computer locks, sleeps or signs out. Every open drive with a password is
// locked now, and a drive locked so does not make the next tick open the client.
void RunAutoLock(HANDLE stopEvent) noexcept {
    DriveManager* manager = EnsureDriveManager();
    if (manager == nullptr || !manager->bound()) {
        return;
    }
    try {
        SystemVolumeAccess volumes;
        const auto_lock::AutoLockSettings settings;
        SystemAutoLock environment(*manager, volumes, settings, stopEvent);
        watcher::AfterAutoLock(watcherState, LockOpenDrives(environment).locked);
    } catch (...) {
        // An allocation that failed in a listing: the drives stay as they are.
    }
}

}  // namespace

DWORD WINAPI WatcherThread(void* stopEvent) noexcept {
    (void)EnsureDriveManager();
    watcher::ThreadTimer timer;
    const HANDLE stop = static_cast<HANDLE>(stopEvent);
    watcher::LoopRequest autoLock;
    if (const ServiceHost* host = ServiceHost::Current(); host != nullptr && host->autoLockRequest) {
        autoLock.event = host->autoLockRequest.get();
        autoLock.handle = [stop] { RunAutoLock(stop); };
    }
    const DWORD result = watcher::RunLoop(stop, timer, &RunTick, autoLock);
    watcherState.records.clear();
    watcherState.records.shrink_to_fit();
    return result;
}
