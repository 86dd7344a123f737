// The service's lock with the computer, decided apart from its effects: which notification locks
// the drives with the setting on or off, which controls each state reports, what each drive's
// state and each lock's outcome come to, the policy's override, the handler's request through
// the host, the watcher's launch rule after such a lock, and the loop that runs the request.

#include "OrganisationPolicyValues.h"
#include "TestSupport.h"
#include "WaitBounds.h"
#include "client/operations/AutoLockSettings.h"
#include "service/AutoLockDecision.h"
#include "service/DriveWatcher.h"
#include "service/ServiceHost.h"

#include "base/Win32Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// One row per control and event number. The moment is what MomentOf must answer for the pair, and
// the tests derive from it whether the drives lock: any moment but None does. The name only labels
// a failure.
struct Notification {
    const char* name;
    DWORD control;
    DWORD eventType;
    ComputerMoment moment;
};

// Every session change and power event the system sends, and the other controls.
constexpr Notification kNotifications[] = {
    {"session locks", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK, ComputerMoment::SessionLocked},
    {"session signs out", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGOFF, ComputerMoment::SignedOut},
    {"computer suspends", SERVICE_CONTROL_POWEREVENT, PBT_APMSUSPEND, ComputerMoment::Suspending},
    {"session unlocks", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_UNLOCK, ComputerMoment::None},
    {"session signs in", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGON, ComputerMoment::None},
    {"console connects", SERVICE_CONTROL_SESSIONCHANGE, WTS_CONSOLE_CONNECT, ComputerMoment::None},
    {"console disconnects", SERVICE_CONTROL_SESSIONCHANGE, WTS_CONSOLE_DISCONNECT, ComputerMoment::None},
    {"remote disconnects", SERVICE_CONTROL_SESSIONCHANGE, WTS_REMOTE_DISCONNECT, ComputerMoment::None},
    {"computer resumes", SERVICE_CONTROL_POWEREVENT, PBT_APMRESUMEAUTOMATIC, ComputerMoment::None},
    {"power source changes", SERVICE_CONTROL_POWEREVENT, PBT_APMPOWERSTATUSCHANGE, ComputerMoment::None},
    {"interrogate", SERVICE_CONTROL_INTERROGATE, 0, ComputerMoment::None},
    // A lock's event number under another control is no lock.
    {"lock number as a power event", SERVICE_CONTROL_POWEREVENT, WTS_SESSION_LOCK, ComputerMoment::None},
    {"suspend number as a session change", SERVICE_CONTROL_SESSIONCHANGE, PBT_APMSUSPEND, ComputerMoment::None},
};

// Runs the table through both functions. With the setting off, even a session lock must give
// false. With it on, WTS_SESSION_LOCK maps to SessionLocked and gives true, while
// WTS_SESSION_UNLOCK maps to None and gives false.
TEST(AutoLockDecision, EachNotificationLocksTheDrivesOnlyWithTheSettingOn) {
    for (const Notification& n : kNotifications) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(MomentOf(n.control, n.eventType), n.moment);
        EXPECT_FALSE(LocksDrives(n.control, n.eventType, false)) << "setting off";
        EXPECT_EQ(LocksDrives(n.control, n.eventType, true), n.moment != ComputerMoment::None) << "setting on";
    }
}

// The setting adds session and power notifications only in the running state. While the start is
// pending nothing is accepted, and once a stop is pending or done the setting makes no difference.
TEST(AutoLockDecision, TheControlsAcceptedAreTodaysWithTheSettingOff) {
    constexpr DWORD kToday = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    constexpr DWORD kWithAutoLock = kToday | SERVICE_ACCEPT_SESSIONCHANGE | SERVICE_ACCEPT_POWEREVENT;
    // The mask expected for one service state, with the setting off and with it on.
    struct Case {
        DWORD state;
        DWORD off;
        DWORD on;
    };
    const Case cases[] = {
        {SERVICE_START_PENDING, 0, 0},
        {SERVICE_RUNNING, kToday, kWithAutoLock},
        {SERVICE_STOP_PENDING, kToday, kToday},
        {SERVICE_STOPPED, kToday, kToday},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(AcceptedControls(c.state, false), c.off);
        EXPECT_EQ(AcceptedControls(c.state, true), c.on);
    }
}

// Unlocked is the single state that leads to a lock. A reply that was not recognised and a query
// that failed count as a reason to leave the drive alone, just like a drive without a password or
// one already locked.
TEST(AutoLockDecision, OnlyAnOpenDriveWithAPasswordIsLocked) {
    EXPECT_TRUE(LocksDriveIn(SecurityState::Unlocked));
    for (SecurityState state : {SecurityState::NoPassword, SecurityState::Locked, SecurityState::UnrecognizedReply,
                                SecurityState::QueryFailed}) {
        EXPECT_FALSE(LocksDriveIn(state)) << static_cast<int>(state);
    }
}

// VolumeInUse and InUse look alike but part here: the first comes to StayedOpen, the second to
// Untouched, together with Gone and StateChanged. GateUntrusted counts as a failure, not as a
// drive left alone.
TEST(AutoLockDecision, FilesInUseLeaveTheDriveOpenWithItsNote) {
    struct Case {
        OperationResult result;
        AutoLockEffect effect;
    };
    const Case cases[] = {
        {OperationResult::Done, AutoLockEffect::Locked},
        {OperationResult::VolumeInUse, AutoLockEffect::StayedOpen},
        {OperationResult::InUse, AutoLockEffect::Untouched},
        {OperationResult::Gone, AutoLockEffect::Untouched},
        {OperationResult::StateChanged, AutoLockEffect::Untouched},
        {OperationResult::GateUntrusted, AutoLockEffect::Failed},
        {OperationResult::Failed, AutoLockEffect::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        EXPECT_EQ(EffectOf(c.result), c.effect);
    }
}

// The policy has three values: unset lets the setting through, while true or false replaces it. So
// setting true with policy false wants no lock, and setting false with policy true wants one.
TEST(AutoLockDecision, APolicyOverridesTheOwnersChoice) {
    struct Case {
        bool setting;
        std::optional<bool> policy;
        bool wanted;
    };
    const Case cases[] = {
        {false, std::nullopt, false}, {true, std::nullopt, true}, {false, true, true},
        {true, true, true},           {false, false, false},      {true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(auto_lock::AutoLockWanted(c.setting, c.policy), c.wanted)
            << c.setting << " " << (c.policy ? (*c.policy ? "forced on" : "forced off") : "no policy");
    }
}

// An unset policy and one set to false both come to the normal form, so forcing needs an explicit
// true.
TEST(AutoLockDecision, TheLockForcesOnlyWhereTheOrganisationAllowsForcedLocks) {
    EXPECT_EQ(AutoLockForm(std::nullopt), LockForm::Normal) << "not set";
    EXPECT_EQ(AutoLockForm(false), LockForm::Normal) << "not allowed";
    EXPECT_EQ(AutoLockForm(true), LockForm::Forced) << "allowed";
}

// The handler as the dispatcher calls it: a notification that locks sets the watcher's request,
// and answers NO_ERROR (a power event answered otherwise would refuse a suspend); the others
// leave it unset. The organisation's policy is read as the notification comes, and overrides the
// setting either way. Nothing is reported to an SCM: the host has no status handle here.
TEST(AutoLockHandler, SetsTheWatchersRequestForTheNotificationsThatLock) {
    // One state of the policy value: nullopt writes nothing, 1 forces the lock on and 0 forces it
    // off.
    struct Policy {
        const char* name;
        std::optional<DWORD> value;
    };
    const Policy policies[] = {{"no policy", std::nullopt}, {"policy on", 1}, {"policy off", 0}};
    for (const Policy& policy : policies) {
        testsupport::OrganisationPolicyValues values;
        if (policy.value) {
            ASSERT_TRUE(values.Set(L"LockWhenComputerLocks", *policy.value));
        }
        for (bool setting : {false, true}) {
            // A policy that is set decides alone. With value 0 and the setting on, wanted is
            // false; with value 1 and the setting off, it is true.
            const bool wanted = policy.value ? *policy.value == 1 : setting;
            for (const Notification& n : kNotifications) {
                if (n.control == SERVICE_CONTROL_INTERROGATE) {
                    continue;  // reports the state again, through the SCM
                }
                SCOPED_TRACE(std::string(n.name) + (setting ? ", setting on, " : ", setting off, ") + policy.name);
                // A new host and event for each combination, so a request set by one notification
                // cannot be taken for the answer to the next.
                ServiceHost host("VelquoraAutoLockHandlerTest");
                host.running = 1;
                host.autoLockSetting = setting;
                // Auto-reset and initially unset: the wait below finds it signalled only if the
                // handler set it.
                host.autoLockRequest.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
                ASSERT_TRUE(host.autoLockRequest);
                // The handler is static and finds its host through the last argument, the context
                // pointer.
                EXPECT_EQ(ServiceHost::ControlHandler(n.control, n.eventType, nullptr, &host),
                          static_cast<DWORD>(NO_ERROR));
                // A timeout of zero only polls, so the request has to be set by the time the
                // handler returns.
                const bool requested = ::WaitForSingleObject(host.autoLockRequest.get(), 0) == WAIT_OBJECT_0;
                EXPECT_EQ(requested, wanted && n.moment != ComputerMoment::None);
            }
        }
    }
}

// The same notification that locks in a running service, with the setting on. Only running
// differs, so it alone must hold the request back, and the handler still answers NO_ERROR.
TEST(AutoLockHandler, AStoppingServiceLocksNothing) {
    ServiceHost host("VelquoraAutoLockHandlerTest");
    host.running = 0;
    host.autoLockSetting = true;
    host.autoLockRequest.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_TRUE(host.autoLockRequest);
    EXPECT_EQ(host.HandleControl(SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(::WaitForSingleObject(host.autoLockRequest.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// A locked drive with the client not running, as the watcher's tick sees it.
class OneLockedDrive final : public watcher::Environment {
public:
    void Enumerate(DriveRecordList& records) override {
        records.clear();
        if (attached) {
            records.push_back(DriveRecord{});
        }
    }
    SecurityState GetSecurityState(int) override { return SecurityState::Locked; }
    bool IsClientRunning() override { return false; }
    // Since IsClientRunning stays false, a launch never hides the need for another one; the count
    // shows each time the rule chose to launch.
    bool LaunchClient() override {
        ++launches;
        return true;
    }
    bool attached = true;
    int launches = 0;
};

// Follows the launch count through three ticks. After one locked drive it is 0 at the first tick,
// still 0 when the drive is gone, and 1 when it is back. With nothing locked it goes 1, 1, 2.
TEST(AutoLockWatcher, ADriveTheServiceLockedDoesNotOpenTheClientUntilEveryDriveWasDetached) {
    struct Case {
        const char* name;
        int drivesLocked;
        int launchesAfter;
    };
    const Case cases[] = {
        {"a drive locked with the computer", 1, 0},
        {"two drives locked with the computer", 2, 0},
        {"nothing locked (files open, or no open drive)", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneLockedDrive drives;
        watcher::State state;
        // Has to come before the first tick, which already reads the state. A count of 0 must
        // leave the ordinary launch rule in force.
        watcher::AfterAutoLock(state, c.drivesLocked);
        EXPECT_EQ(watcher::Tick(drives, state, true), watcher::TickOutcome::Continue);
        EXPECT_EQ(drives.launches, c.launchesAfter);

        // Unplugged and plugged again locked: the rule launches as ever.
        drives.attached = false;
        (void)watcher::Tick(drives, state, true);
        // The tick before this one saw an empty list; that is what ends the hold on launching, so
        // leaving it out would make this look like the same drive still attached.
        drives.attached = true;
        (void)watcher::Tick(drives, state, true);
        EXPECT_EQ(drives.launches, c.launchesAfter + 1);
    }
}

// A timer of one hour (3600 * 1000 ms), so no tick falls due during the test and only the events
// wake the loop. With no window the timer belongs to the calling thread.
class IdleTimer final : public watcher::TimerSource {
public:
    UINT_PTR Start() override { return ::SetTimer(nullptr, 0, 3600 * 1000, nullptr); }
    void Stop(UINT_PTR timer) override { (void)::KillTimer(nullptr, timer); }
};

// Shared by the test and the loop's thread. The handles are borrowed from the test. The counters
// are atomic because the test reads them while the loop runs; result is plain and may be read only
// after the thread has ended. It starts at a value other than ERROR_SUCCESS, so a result never
// written fails the check.
struct RequestRun {
    HANDLE stop = nullptr;
    HANDLE request = nullptr;
    std::atomic<int> handled{0};
    std::atomic<DWORD> handledOn{0};
    std::atomic<DWORD> loopThread{0};
    DWORD result = 0xFFFFFFFF;
};

DWORD WINAPI RunRequestLoop(void* parameter) {
    auto* run = static_cast<RequestRun*>(parameter);
    run->loopThread = ::GetCurrentThreadId();
    IdleTimer timer;
    watcher::LoopRequest request;
    request.event = run->request;
    // The thread id is stored before the count goes up, so a test that sees the new count also
    // sees the id that belongs to it.
    request.handle = [run] {
        run->handledOn = ::GetCurrentThreadId();
        ++run->handled;
    };
    run->result = watcher::RunLoop(run->stop, timer, [] { return watcher::TickOutcome::Continue; }, request);
    return 0;
}

TEST(AutoLockWatcher, TheLoopRunsEachRequestOnItsOwnThreadAndStillStops) {
    // Stop is manual-reset and stays set once signalled. The request is auto-reset, so one wait
    // takes it and each signal gives one run.
    base::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    base::UniqueHandle request(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_TRUE(stop && request);
    RequestRun run;
    run.stop = stop.get();
    run.request = request.get();
    base::UniqueHandle thread(::CreateThread(nullptr, 0, &RunRequestLoop, &run, 0, nullptr));
    ASSERT_TRUE(thread);

    ASSERT_TRUE(::SetEvent(request.get()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return run.handled == 1; }, testsupport::kJobReportsMs));
    // Signalled only after the first run was counted: two signals to an auto-reset event that
    // nobody has yet waited on merge into one, and the count would stay at 1.
    ASSERT_TRUE(::SetEvent(request.get()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return run.handled == 2; }, testsupport::kJobReportsMs));
    EXPECT_EQ(run.handledOn, run.loopThread);

    ASSERT_TRUE(::SetEvent(stop.get()));
    // The thread's end makes it valid to read result below.
    ASSERT_EQ(::WaitForSingleObject(thread.get(), testsupport::kJobReportsMs), WAIT_OBJECT_0);
    EXPECT_EQ(run.result, static_cast<DWORD>(ERROR_SUCCESS));
    // Still 2: stopping must not run the request once more.
    EXPECT_EQ(run.handled, 2);
}

}  // namespace
