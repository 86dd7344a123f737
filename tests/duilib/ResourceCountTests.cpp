// Opening and closing the skinned window many times must leave no GDI objects, window objects
// or kernel handles behind.

#include "TestWindow.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <winternl.h>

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

// Wine answers GetGuiResources with 0. Its GDI handle table, which gdi32 itself reads through the
// process environment block (GdiSharedHandleTable), holds one 24-byte entry per handle slot whose
// type byte (offset 14) is 0 while the slot is free; Wine keeps the table per process. Returns 0
// when the table cannot be found.
DWORD CountGdiObjectsInWineTable() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        return 0;
    }
    using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<QueryProcess>(::GetProcAddress(ntdll, "NtQueryInformationProcess"));
    PROCESS_BASIC_INFORMATION basic{};
    if (query == nullptr ||
        query(::GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 ||
        basic.PebBaseAddress == nullptr) {
        return 0;
    }
    const BYTE* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
    // GdiSharedHandleTable sits at 0xF8 in the 64-bit and at 0x94 in the 32-bit PEB.
    const size_t offset = sizeof(void*) == 8 ? 0xF8 : 0x94;
    const BYTE* table = *reinterpret_cast<const BYTE* const*>(peb + offset);
    if (table == nullptr) {
        return 0;
    }
    constexpr size_t kEntries = 0x10000;
    constexpr size_t kEntrySize = 24;
    constexpr size_t kTypeOffset = 14;
    DWORD count = 0;
    for (size_t i = 0; i < kEntries; ++i) {
        if (table[i * kEntrySize + kTypeOffset] != 0) {
            ++count;
        }
    }
    return count;
}

DWORD CountGdiObjects() {
    DWORD count = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    return count != 0 ? count : CountGdiObjectsInWineTable();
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
    counts.gdi = CountGdiObjects();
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

    // The GDI count sees a new brush.
    DWORD gdiBefore = CountGdiObjects();
    if (gdiBefore != 0) {
        HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(CountGdiObjects(), gdiBefore + 1);
        ::DeleteObject(brush);
        EXPECT_EQ(CountGdiObjects(), gdiBefore);
    }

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

TEST(ResourceCountTest, OpeningAndClosingTheWindowLeavesNoGdiObjects) {
    const Measurement& m = Measure();
    if (m.before.gdi == 0 && m.after.gdi == 0) {
        GTEST_SKIP() << "this system counts no GDI objects (GetGuiResources returns 0 and no GDI handle table was found)";
    }
    EXPECT_LE(m.after.gdi, m.before.gdi + 2) << "GDI objects grow with every window";
    if (m.before.user != 0 || m.after.user != 0) {
        EXPECT_LE(m.after.user, m.before.user + 2) << "USER objects grow with every window";
    } else {
        std::printf("USER objects are not counted here (GetGuiResources returns 0); windows were counted instead\n");
    }
}

}  // namespace
