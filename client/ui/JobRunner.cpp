/*
 * Runs each job on a thread of its own and carries its result back to the window's thread. Start
 * gives a Launch to ThreadMain, which runs the work and passes the completion to Finish; that
 * queues the result under lock_ and posts the message that lets the window call TakeResults. Start
 * changes threads_ and outstanding_ without the lock, so Start, TakeResults and StopAndJoin belong
 * on one thread.
 */
#include "client/ui/JobRunner.h"

#include <memory>
#include <utility>

struct JobRunner::Launch {
    JobRunner* runner;
    Work work;
    Completion failed;
};

JobRunner::JobRunner() : stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

JobRunner::~JobRunner() { StopAndJoin(); }

bool JobRunner::Start(Work work, Completion failed) {
    ForgetEndedThreads();
    {
        // Room for every running job's result: queuing one never needs memory.
        base::CriticalSectionLock hold(lock_);
        results_.reserve(results_.size() + threads_.size() + 1);
    }
    // Until CreateThread succeeds this pointer still owns the launch, so a failed start frees the
    // work and its data here.
    auto launch = std::make_unique<Launch>(Launch{this, std::move(work), std::move(failed)});
    base::UniqueHandle thread(::CreateThread(nullptr, 0, &JobRunner::ThreadMain, launch.get(), 0, nullptr));
    if (!thread) {
        return false;
    }
    (void)launch.release();  // the thread owns it now
    threads_.push_back(std::move(thread));
    ++outstanding_;
    return true;
}

DWORD WINAPI JobRunner::ThreadMain(void* parameter) noexcept {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(parameter));
    Completion completion;
    try {
        completion = launch->work();
    } catch (...) {
        completion = std::move(launch->failed);  // nothing leaves the thread routine
    }
    launch->runner->Finish(std::move(completion));
    return 0;
}

void JobRunner::Finish(Completion completion) noexcept {
    if (!completion.result) {
        return;
    }
    try {
        base::CriticalSectionLock hold(lock_);
        results_.push_back(std::move(completion.result));
    } catch (...) {
        return;  // no memory for the result: it is lost, the window stays as it is
    }
    // The result is queued and the lock released before the message goes out, so the window finds
    // the result when the message arrives.
    if (window_ != nullptr && completion.message != 0) {
        (void)::PostMessageW(window_, completion.message, 0, 0);
    }
}

std::vector<JobRunner::Result> JobRunner::TakeResults() {
    base::CriticalSectionLock hold(lock_);
    std::vector<Result> taken;
    // One call may collect the results of several jobs; the message of a later one then finds an
    // empty list.
    taken.swap(results_);
    outstanding_ -= static_cast<int>(taken.size());
    if (outstanding_ < 0) {
        outstanding_ = 0;
    }
    return taken;
}

void JobRunner::ForgetEndedThreads() noexcept {
    std::erase_if(threads_, [](const base::UniqueHandle& thread) {
        return ::WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
    });
}

void JobRunner::StopAndJoin() noexcept {
    if (stop_) {
        (void)::SetEvent(stop_.get());
    }
    // lock_ is not held during the wait: a job that is ending needs it in Finish, and both threads
    // would wait forever.
    for (base::UniqueHandle& thread : threads_) {
        (void)::WaitForSingleObject(thread.get(), INFINITE);
    }
    threads_.clear();
    outstanding_ = 0;
    base::CriticalSectionLock hold(lock_);
    results_.clear();
}
