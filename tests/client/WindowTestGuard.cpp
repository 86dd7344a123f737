/*
 * Runs a watching thread beside a test. It wakes every 50 ms, checks the deadline first, then
 * lists the process's visible dialog boxes and answers those that have stood longer than the grace
 * time. Answered boxes go into a list shared with the test's thread under a mutex, from which they
 * are later taken and reported as test failures. Past the deadline the thread prints the test's
 * name and the boxes still in that list, then ends the process.
 */
#include "WindowTestGuard.h"

#include "TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr DWORD kLookEveryMs = 50;

BOOL CALLBACK CollectOwnBox(HWND window, LPARAM parameter) {
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, static_cast<int>(std::size(className)));
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId() && std::wstring(className) == L"#32770" && ::IsWindowVisible(window)) {
        reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
    }
    return TRUE;
}

unsigned long BoundFromEnvironment() {
    wchar_t value[32] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VELQUORA_WINDOW_TEST_BOUND_MS", value, 32);
    // Zero means the variable is unset or empty; 32 or more is the size needed when the value does
    // not fit. Text without a leading number parses to 0 below and also gives the default, while
    // "5000" gives 5000.
    if (length == 0 || length >= 32) {
        return WindowTestGuard::kDefaultBoundMs;
    }
    const unsigned long bound = std::wcstoul(value, nullptr, 10);
    return bound != 0 ? bound : WindowTestGuard::kDefaultBoundMs;
}

std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "<no test>";
}

using testsupport::Narrow;

}  // namespace

WindowTestGuard::WindowTestGuard()
    : testName_(CurrentTestName()), boundMs_(BoundFromEnvironment()), deadline_(::GetTickCount64() + boundMs_) {
    // Started in the body, once every member the thread reads has been initialised.
    thread_ = std::thread([this] { Watch(); });
}

WindowTestGuard::~WindowTestGuard() {
    stop_ = true;
    thread_.join();
}

std::vector<AnsweredBox> WindowTestGuard::TakeUnanswered() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<AnsweredBox> taken;
    taken.swap(unanswered_);
    return taken;
}

void WindowTestGuard::Watch() noexcept {
    while (!stop_) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline_) {
            EndOverdueTest();
        }
        AnswerLingeringBoxes(now);
        ::Sleep(kLookEveryMs);
    }
}

void WindowTestGuard::AnswerLingeringBoxes(ULONGLONG now) {
    std::vector<HWND> boxes;
    ::EnumWindows(&CollectOwnBox, reinterpret_cast<LPARAM>(&boxes));
    // Closed boxes are forgotten in both collections, because Windows may reuse a handle and a new
    // box must get its own full grace time.
    std::erase_if(answered_, [&](HWND box) { return std::find(boxes.begin(), boxes.end(), box) == boxes.end(); });
    std::erase_if(seenSince_, [&](const auto& entry) {
        return std::find(boxes.begin(), boxes.end(), entry.first) == boxes.end();
    });
    for (HWND box : boxes) {
        // The first sighting is kept: a box first seen at tick 1000 is left alone until a pass at
        // 11000 or later.
        const ULONGLONG since = seenSince_.try_emplace(box, now).first->second;
        if (now - since < kGraceMs || answered_.contains(box)) {
            continue;
        }
        const AnsweredBox seen = ReadBox(box);
        {
            // Recorded before the button is pressed, so the entry is already there when the press
            // lets the test go on.
            std::lock_guard<std::mutex> lock(mutex_);
            unanswered_.push_back(seen);
        }
        // The answer that changes least: Cancel, else No, else OK.
        PressBoxButton(box, seen.hasCancel ? IDCANCEL : seen.hasNo ? IDNO : IDOK);
        answered_.insert(box);
    }
}

void WindowTestGuard::EndOverdueTest() {
    std::string boxes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const AnsweredBox& box : unanswered_) {
            boxes += "\n  a box nobody answered: \"" + Narrow(box.caption) + "\": \"" + Narrow(box.text) + "\"";
        }
    }
    std::fprintf(stdout, "\n[  FAILED  ] %s did not end within %lu ms (a job or a wait that never ends)%s\n",
                 testName_.c_str(), boundMs_, boxes.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // The window's thread is stuck: nothing on it can end the program any more.
    ::TerminateProcess(::GetCurrentProcess(), 3);
    std::abort();
}

void ReportUnansweredBoxes(WindowTestGuard& guard) {
    for (const AnsweredBox& box : guard.TakeUnanswered()) {
        ADD_FAILURE() << "a message box nobody answered (the guard answered it after "
                      << WindowTestGuard::kGraceMs << " ms): \"" << Narrow(box.caption) << "\": \""
                      << Narrow(box.text) << "\"";
    }
}
