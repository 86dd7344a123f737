// Opening and closing the skinned window many times must leave no GDI objects, window objects
// or kernel handles behind.

#include "TestWindow.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct Counts {
    DWORD gdi = 0;
    DWORD user = 0;
    DWORD handles = 0;
    DWORD windows = 0;
};

// Wine answers GetProcessHandleCount with 0; there the open kernel handles are counted by asking
// the handle table about every small handle value.
DWORD CountHandlesByProbing() {
    DWORD count = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
        }
    }
    return count;
}

DWORD CountHandles() {
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) {
        return count;
    }
    return CountHandlesByProbing();
}

BOOL CALLBACK CountWindow(HWND, LPARAM data) {
    ++*reinterpret_cast<DWORD*>(data);
    return TRUE;
}

// Top-level windows of this thread (the skinned window, tooltips).
DWORD CountThreadWindows() {
    DWORD count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

Counts Read() {
    Counts counts;
    counts.gdi = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    counts.user = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
    counts.handles = CountHandles();
    counts.windows = CountThreadWindows();
    return counts;
}

void OpenUseAndClose() {
    duilib_test::TestWindow* window = duilib_test::OpenWindow();
    ASSERT_NE(window, nullptr);
    HWND hwnd = window->GetHWND();
    auto& pm = window->pm();
    // Touch what allocates: rows with images, fonts, the tooltip, edits, hover looks.
    auto* list = static_cast<DuiLib::CListUI*>(pm.FindControl(L"list"));
    for (int i = 0; i < 2; ++i) {
        DuiLib::CDialogBuilder builder;
        DuiLib::CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm);
        ASSERT_NE(row, nullptr);
        list->Add(row);
    }
    duilib_test::PostMouse(hwnd, WM_MOUSEMOVE, duilib_test::Centre(pm.FindControl(L"status")));
    duilib_test::PostMouse(hwnd, WM_MOUSEMOVE, duilib_test::Centre(pm.FindControl(L"ok_btn")));
    static_cast<DuiLib::CEditUI*>(pm.FindControl(L"user_edit"))->SetText(L"abc");
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    duilib_test::Pump(20);
    duilib_test::CloseWindow(hwnd);
}

TEST(ResourceCountTest, CountersSeeANewHandleAndWindow) {
    DWORD before = CountHandles();
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DWORD during = CountHandles();
    ::CloseHandle(event);
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(CountHandles(), before);

    // The window count sees the skinned window while it exists.
    DWORD windowsBefore = CountThreadWindows();
    duilib_test::TestWindow* window = duilib_test::OpenWindow();
    ASSERT_NE(window, nullptr);
    HWND hwnd = window->GetHWND();
    EXPECT_GE(CountThreadWindows(), windowsBefore + 1);
    duilib_test::CloseWindow(hwnd);
    EXPECT_EQ(CountThreadWindows(), windowsBefore);
}

// One measurement for both tests below: the first rounds create what lives for the process
// (window classes, GDI+, remembered font families), then many windows come and go.
struct Measurement {
    Counts before;
    Counts after;
    int rounds = 0;
};

const Measurement& Measure() {
    static Measurement measurement = [] {
        Measurement m;
        for (int i = 0; i < 3; ++i) {
            OpenUseAndClose();
        }
        m.before = Read();
        m.rounds = 30;
        for (int i = 0; i < m.rounds; ++i) {
            OpenUseAndClose();
        }
        m.after = Read();
        std::printf("after %d windows: GDI objects %lu -> %lu, USER objects %lu -> %lu, handles %lu -> %lu, "
                    "thread windows %lu -> %lu\n",
                    m.rounds, m.before.gdi, m.after.gdi, m.before.user, m.after.user, m.before.handles,
                    m.after.handles, m.before.windows, m.after.windows);
        return m;
    }();
    return measurement;
}

TEST(ResourceCountTest, OpeningAndClosingTheWindowLeavesNoHandlesOrWindows) {
    const Measurement& m = Measure();
    ASSERT_GT(m.before.handles, 0u);
    EXPECT_LE(m.after.handles, m.before.handles + 2) << "kernel handles grow with every window";
    EXPECT_EQ(m.after.windows, m.before.windows) << "windows (tooltips) outlive their skinned window";
}

TEST(ResourceCountTest, OpeningAndClosingTheWindowLeavesNoGdiOrUserObjects) {
    const Measurement& m = Measure();
    if (m.before.gdi == 0 && m.after.gdi == 0 && m.before.user == 0 && m.after.user == 0) {
        GTEST_SKIP() << "GetGuiResources counts no GDI or USER objects on this system (Wine returns 0)";
    }
    EXPECT_LE(m.after.gdi, m.before.gdi + 2) << "GDI objects grow with every window";
    EXPECT_LE(m.after.user, m.before.user + 2) << "USER objects grow with every window";
}

}  // namespace
