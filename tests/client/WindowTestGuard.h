#pragma once
// Keeps a window test from hanging its program. Every test of the window runs under one guard:
// a message box of this process that nobody answers within a grace time is answered (Cancel, No
// or OK, whichever it has) and recorded, so that the test goes on and fails; and a test that has
// not ended within its bound (a job that never ends keeps the window's close waiting) ends the
// program with a failure that names it, well before the test runner's own timeout.

#include "MessageBoxPerson.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class WindowTestGuard {
public:
    // The bound of a window test unless VELQUORA_WINDOW_TEST_BOUND_MS says otherwise: the longest
    // test takes about 30 s on a quiet machine, and the test runner gives a whole program 1800 s.
    static constexpr unsigned long kDefaultBoundMs = 400000;
    // How long a box may wait for the test's own answerer before the guard answers it: the
    // answerer looks every few milliseconds, but on a busy machine its thread may wait its turn.
    static constexpr unsigned long kGraceMs = 10000;

    // Guards the test that runs now (named in the failure) from now on.
    WindowTestGuard();
    ~WindowTestGuard();
    WindowTestGuard(const WindowTestGuard&) = delete;
    WindowTestGuard& operator=(const WindowTestGuard&) = delete;

    // The boxes the guard had to answer since the last call; the caller has them now.
    [[nodiscard]] std::vector<AnsweredBox> TakeUnanswered();
    [[nodiscard]] unsigned long boundMs() const noexcept { return boundMs_; }

private:
    void Watch() noexcept;
    void AnswerLingeringBoxes(ULONGLONG now);
    [[noreturn]] void EndOverdueTest();

    std::string testName_;
    unsigned long boundMs_;
    ULONGLONG deadline_;
    std::atomic<bool> stop_{false};
    std::map<HWND, ULONGLONG> seenSince_;  // the watching thread's own
    std::set<HWND> answered_;              // the watching thread's own
    std::mutex mutex_;
    std::vector<AnsweredBox> unanswered_;  // under mutex_
    std::thread thread_;
};

// Reports each box the guard answered as a failure of the current test.
void ReportUnansweredBoxes(WindowTestGuard& guard);
