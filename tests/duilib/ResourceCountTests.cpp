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

// Top-level windows of this thread (the skinned window, tooltips).
DWORD CountThreadWindows() {
    DWORD count = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND, LPARAM data) -> BOOL {
            ++*reinterpret_cast<DWORD*>(data);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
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

TEST(ResourceCountTest, HandleCountingSeesANewHandle) {
    DWORD before = CountHandles();
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DWORD during = CountHandles();
    ::CloseHandle(event);
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(CountHandles(), before);
}

TEST(ResourceCountTest, OpeningAndClosingTheWindowLeaksNothing) {
    // The first rounds create what lives for the process: classes, GDI+, cached font lookups.
    for (int i = 0; i < 3; ++i) {
        OpenUseAndClose();
    }
    Counts before = Read();
    constexpr int kRounds = 30;
    for (int i = 0; i < kRounds; ++i) {
        OpenUseAndClose();
    }
    Counts after = Read();
    std::printf("after %d windows: GDI objects %lu -> %lu, USER objects %lu -> %lu, handles %lu -> %lu, "
                "thread windows %lu -> %lu\n",
                kRounds, before.gdi, after.gdi, before.user, after.user, before.handles, after.handles, before.windows,
                after.windows);
    EXPECT_LE(after.handles, before.handles + 2) << "kernel handles grow with every window";
    EXPECT_EQ(after.windows, before.windows) << "windows (tooltips) outlive their skinned window";
    if (before.gdi == 0 && after.gdi == 0 && before.user == 0 && after.user == 0) {
        GTEST_SKIP() << "GetGuiResources reports no GDI or USER objects on this system (Wine); only kernel handles and "
                        "windows were checked";
    }
    EXPECT_LE(after.gdi, before.gdi + 2) << "GDI objects grow with every window";
    EXPECT_LE(after.user, before.user + 2) << "USER objects grow with every window";
}

}  // namespace
