#pragma once
// The service's drive watcher: once a second it lists the brand's drives and starts the client in
// the console user's session when a locked drive is attached, once per attachment.

#include "common/DriveRecord.h"
#include "service/RunningProcess.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

class DriveManager;

namespace watcher {

inline constexpr UINT_PTR kTimerId = 111;
inline constexpr UINT kTimerPeriodMs = 1000;
inline constexpr const char* kClientProcessName = "VelquoraSSD.exe";
// <ProgramData>\Halvenmoor\VelquoraSSD\VelquoraSSD.exe in the ANSI code page; empty when the
// system names no ProgramData folder or the path has no exact ANSI form: nothing starts then.
[[nodiscard]] const std::string& ClientPath();
// Beside the client: started as a standard user, it asks the system's elevation prompt to start
// the client.
inline constexpr const char* kLauncherName = "VelquoraSSDLauncher.exe";
inline constexpr std::size_t kCommandLineBytes = 260;

// What a tick needs from the system; the service uses SystemEnvironment.
class Environment {
public:
    virtual ~Environment() = default;
    virtual void Enumerate(DriveRecordList& records) = 0;
    [[nodiscard]] virtual SecurityState GetSecurityState(int index) = 0;
    [[nodiscard]] virtual bool IsClientRunning() = 0;
    [[nodiscard]] virtual bool LaunchClient() = 0;
};

// The drive manager, the client's process (an instance of the program at `clientPath`, see
// RunningProcess) and a launch in the active console session.
class SystemEnvironment final : public Environment {
public:
    explicit SystemEnvironment(DriveManager& manager, std::string clientPath = ClientPath(),
                               const char* clientProcessName = kClientProcessName)
        : manager_(manager), clientPath_(std::move(clientPath)), client_(clientProcessName, clientPath_) {}
    void Enumerate(DriveRecordList& records) override;
    [[nodiscard]] SecurityState GetSecurityState(int index) override;
    [[nodiscard]] bool IsClientRunning() override;
    [[nodiscard]] bool LaunchClient() override;

private:
    DriveManager& manager_;
    std::string clientPath_;
    RunningProcess client_;
};

// The watcher's state between ticks: the records of the last tick and whether the client was
// started for the drives now attached.
struct State {
    DriveRecordList records;
    bool clientLaunched = false;
};

enum class TickOutcome { Continue, Leave };

// One timer tick. Leave when `running` is clear; otherwise one listing, the first locked drive,
// and at most one launch.
TickOutcome Tick(Environment& environment, State& state, bool running);

// After the service locked drives because the computer locked, slept or signed out: the drives
// now attached count as launched for, so that a drive locked this way never opens the client on
// the locked session. The launch rule stays: once every drive was detached, the next locked one
// opens it again.
void AfterAutoLock(State& state, int drivesLocked) noexcept;

// The watcher's thread timer; tests stand in one that cannot be created.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    // The identifier of a started thread timer, or 0 with the last error set.
    [[nodiscard]] virtual UINT_PTR Start() = 0;
    virtual void Stop(UINT_PTR timer) = 0;
};

// SetTimer without a window: identifier kTimerId requested, period kTimerPeriodMs.
class ThreadTimer final : public TimerSource {
public:
    [[nodiscard]] UINT_PTR Start() override;
    void Stop(UINT_PTR timer) override;
};

// Work asked of the watcher's thread from another one: `handle` runs on the loop's thread each
// time `event` (an auto-reset event, not owned) is set. Both empty: none.
struct LoopRequest {
    HANDLE event = nullptr;
    std::function<void()> handle;
};

// The watcher's message loop on the calling thread: a tick at every timer message until a tick
// says Leave, a quit message arrives or `stopEvent` (may be null) is signalled; the stop wakes
// the loop at once, whatever the timer period. Returns ERROR_SUCCESS then, or the error that
// ended it: that of the timer that could not be started (no tick ever runs then) or of a failed
// wait. A request is handled between ticks, never inside one.
[[nodiscard]] DWORD RunLoop(HANDLE stopEvent, TimerSource& timer, const std::function<TickOutcome()>& tick,
                            const LoopRequest& request = {}) noexcept;

}  // namespace watcher

// Thread routine started by the service host with its stop event as argument. Ends when the stop
// event is signalled, at the first tick after the host's `running` was cleared, or on a quit
// message; its exit code is ERROR_SUCCESS, or the Win32 error that ended it early (a timer that
// could not be started), which the host reports to the SCM. Between ticks it locks the open
// drives whenever the host sets its auto-lock request.
DWORD WINAPI WatcherThread(void* stopEvent) noexcept;
