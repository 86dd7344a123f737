// The watcher's loop: a timer that cannot be started ends it at once with that error (so the
// service stops instead of hanging), the stop event wakes it at once whatever the timer period,
// and ticks run until one says Leave or a quit message arrives.

#include "TestSupport.h"
#include "service/DriveWatcher.h"

#include "base/Win32Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

class ScriptedTimer final : public watcher::TimerSource {
public:
    ScriptedTimer(DWORD startError, UINT periodMs) : startError_(startError), periodMs_(periodMs) {}
    UINT_PTR Start() override {
        if (startError_ != ERROR_SUCCESS) {
            ::SetLastError(startError_);
            return 0;
        }
        started = ::SetTimer(nullptr, 0, periodMs_, nullptr);
        return started;
    }
    void Stop(UINT_PTR timer) override {
        stoppedTimer = timer;
        (void)::KillTimer(nullptr, timer);
    }
    std::atomic<UINT_PTR> started{0};  // set on the loop's thread
    UINT_PTR stoppedTimer = 0;

private:
    DWORD startError_;
    UINT periodMs_;
};

enum class Ending { LeaveAfterTicks, StopEvent, QuitMessage };

struct LoopCase {
    const char* name;
    DWORD timerError;
    UINT periodMs;
    Ending ending;
    int ticksBeforeLeave;  // for LeaveAfterTicks
    DWORD expectedResult;
    bool ticksExpected;
};

struct LoopRun {
    watcher::TimerSource* timer = nullptr;
    HANDLE stopEvent = nullptr;
    int leaveAfter = 0;
    std::atomic<int> ticks{0};
    std::atomic<DWORD> threadId{0};
    DWORD result = 0xFFFFFFFF;
};

DWORD WINAPI RunLoopThread(void* parameter) {
    auto* run = static_cast<LoopRun*>(parameter);
    run->threadId = ::GetCurrentThreadId();
    run->result = watcher::RunLoop(run->stopEvent, *run->timer, [run] {
        const int count = ++run->ticks;
        return run->leaveAfter > 0 && count >= run->leaveAfter ? watcher::TickOutcome::Leave
                                                               : watcher::TickOutcome::Continue;
    });
    return 0;
}

TEST(WatcherLoop, EndsOnTimerFailureStopEventQuitOrLeave) {
    const LoopCase cases[] = {
        {"timer cannot be created", ERROR_NOT_ENOUGH_QUOTA, 10, Ending::StopEvent, 0, ERROR_NOT_ENOUGH_QUOTA, false},
        {"stop wakes it at once despite a one-hour period", ERROR_SUCCESS, 3600 * 1000, Ending::StopEvent, 0,
         ERROR_SUCCESS, false},
        {"quit message", ERROR_SUCCESS, 3600 * 1000, Ending::QuitMessage, 0, ERROR_SUCCESS, false},
        {"a tick says leave", ERROR_SUCCESS, 10, Ending::LeaveAfterTicks, 3, ERROR_SUCCESS, true},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        base::UniqueHandle stopEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(stopEvent);
        ScriptedTimer timer(c.timerError, c.periodMs);
        LoopRun run;
        run.timer = &timer;
        run.stopEvent = stopEvent.get();
        run.leaveAfter = c.ending == Ending::LeaveAfterTicks ? c.ticksBeforeLeave : 0;
        base::UniqueHandle thread(::CreateThread(nullptr, 0, &RunLoopThread, &run, 0, nullptr));
        ASSERT_TRUE(thread);
        if (c.timerError == ERROR_SUCCESS) {
            // The loop has its queue and timer; then it is ended the way the case says.
            EXPECT_TRUE(testsupport::WaitFor([&] { return timer.started.load() != 0; }, testsupport::kJobReportsMs));
            if (c.ending == Ending::StopEvent) {
                ASSERT_TRUE(::SetEvent(stopEvent.get()));
            } else if (c.ending == Ending::QuitMessage) {
                ASSERT_TRUE(::PostThreadMessageW(run.threadId, WM_QUIT, 0, 0));
            }
        }
        // Bounded: a loop that does not end fails here instead of hanging the test.
        ASSERT_EQ(::WaitForSingleObject(thread.get(), testsupport::kJobReportsMs), WAIT_OBJECT_0) << "the loop did not end";
        EXPECT_EQ(run.result, c.expectedResult);
        if (c.ending == Ending::LeaveAfterTicks) {
            EXPECT_EQ(run.ticks, c.ticksBeforeLeave);
        } else {
            EXPECT_EQ(run.ticks > 0, c.ticksExpected);
        }
        if (c.timerError == ERROR_SUCCESS) {
            EXPECT_EQ(timer.stoppedTimer, timer.started.load()) << "the timer is killed when the loop ends";
        } else {
            EXPECT_EQ(timer.stoppedTimer, 0u) << "no timer was started";
        }
    }
}

}  // namespace
