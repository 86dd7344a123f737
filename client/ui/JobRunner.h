#pragma once
// The window's drive jobs: each runs on a thread of its own with the data it was given, and its
// result comes back to the window's thread as an object the window takes over. The runner holds
// the threads and waits for them before it goes, so no job outlives the window or the drive
// manager it uses.

#include "base/Win32Handles.h"

#include <windows.h>

#include <functional>
#include <vector>

class JobRunner {
public:
    // What a job hands back: runs on the window's thread when the window takes it.
    using Result = std::function<void()>;
    struct Completion {
        UINT message = 0;  // posted to the window once `result` is queued
        Result result;
    };
    using Work = std::function<Completion()>;

    JobRunner();
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // The window that the completion messages go to.
    void SetWindow(HWND window) noexcept { window_ = window; }

    // Starts `work` on a new thread; false when no thread could be started (nothing runs).
    // `failed` is what the window gets instead when the work throws: made before the thread
    // starts, so that a job always hands something back and no flag of the window stays set.
    [[nodiscard]] bool Start(Work work, Completion failed);

    // The results of ended jobs, oldest first; the caller owns them now.
    [[nodiscard]] std::vector<Result> TakeResults();

    // A job runs, or its result waits to be taken: the window's one job on its drives at a time
    // (another program's are kept out by the drive's gate). The window's thread only.
    [[nodiscard]] bool Busy() const noexcept { return outstanding_ > 0; }

    // Set when the runner stops: a job that waits long waits on it too and gives up.
    [[nodiscard]] HANDLE stopEvent() const noexcept { return stop_.get(); }

    // Asks the jobs to stop, waits for every thread and drops results nobody took.
    void StopAndJoin() noexcept;

private:
    struct Launch;
    static DWORD WINAPI ThreadMain(void* parameter) noexcept;
    void Finish(Completion completion) noexcept;
    void ForgetEndedThreads() noexcept;

    HWND window_ = nullptr;
    base::UniqueHandle stop_;
    base::CriticalSection lock_;
    std::vector<Result> results_;  // under lock_
    std::vector<base::UniqueHandle> threads_;
    int outstanding_ = 0;  // started, result not taken yet
};
