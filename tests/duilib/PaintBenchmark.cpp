// Figures, not limits: how long a full repaint and opening a window take on this machine.

#include "TestWindow.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    // Scales ticks to milliseconds in floating point: at 10,000,000 ticks a second, 25,000 ticks
    // give 2.5.
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

TEST(PaintBenchmark, PrintsRepaintAndOpenTimes) {
    constexpr int kOpenings = 5;
    LARGE_INTEGER start{};
    LARGE_INTEGER end{};
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < kOpenings; ++i) {
        duilib_test::TestWindow* window = duilib_test::OpenWindow();
        ASSERT_NE(window, nullptr);
        // The handle is taken before the call because the window object deletes itself while it is
        // being destroyed, so the pointer is dead afterwards.
        duilib_test::CloseWindow(window->GetHWND());
    }
    ::QueryPerformanceCounter(&end);
    // OpenWindow and CloseWindow also wait for messages for a fixed 70 ms in all.
    std::printf("open, show, paint and close a skinned window: %.1f ms each (including 70 ms of message waits)\n",
                Milliseconds(start, end) / kOpenings);

    duilib_test::TestWindow* window = duilib_test::OpenWindow();
    ASSERT_NE(window, nullptr);
    HWND hwnd = window->GetHWND();
    constexpr int kRepaints = 40;
    ::QueryPerformanceCounter(&start);
    // RDW_UPDATENOW has the window paint before RedrawWindow returns, so every round costs one
    // whole repaint; with invalidation alone, the rounds would merge into a later WM_PAINT.
    for (int i = 0; i < kRepaints; ++i) {
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    ::QueryPerformanceCounter(&end);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    std::printf("full repaint of %ldx%ld pixels: %.2f ms each\n", client.right, client.bottom,
                Milliseconds(start, end) / kRepaints);
    // GetUpdateRect returns nonzero while an invalid area remains, so a paint handler that left
    // some unvalidated fails here.
    EXPECT_FALSE(::GetUpdateRect(hwnd, nullptr, FALSE)) << "the window still has parts to paint";
    duilib_test::CloseWindow(hwnd);
}

}  // namespace
