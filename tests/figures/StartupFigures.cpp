// Start-up figures of a windowed program against a floor program started the same way.
//
// Ready means, for both alike and seen from outside the process: from just before CreateProcess
// until the program's top-level window is visible, painted (at least half of its pixels on the
// screen differ from what the screen showed there before the start, and they hold more than one
// colour, so a bare fill does not count) and answers WM_NULL through SendMessageTimeout. After a
// settling pause the program's working set is read, then the window is closed. Runs alternate
// between the two programs (floor first, then the program first, and so on); the first run of
// each is a warm-up and is not counted. Prints every run and the medians; judges nothing.
//
// Usage: startup_figures RUNS SETTLE_MS FLOOR_PROGRAM PROGRAM

#include "ProcessFigures.h"
#include "ScreenCapture.h"
#include "base/Win32Handles.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kReadyTimeoutMs = 30000;
constexpr UINT kAnswerTimeoutMs = 5000;
constexpr DWORD kExitTimeoutMs = 10000;

using testsupport::CaptureScreen;
using testsupport::ScreenImage;

RECT WholeScreen() {
    return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

// Whether the window's area of the screen now shows a painted window: see the file's comment.
bool ShowsPaintedWindow(HWND window, const ScreenImage& before) {
    RECT rect{};
    if (!::GetWindowRect(window, &rect) || !::IntersectRect(&rect, &rect, &before.area)) {
        return false;
    }
    const ScreenImage now = CaptureScreen(rect);
    if (now.pixels.empty()) {
        return false;
    }
    std::size_t differing = 0;
    bool severalColours = false;
    const std::uint32_t first = now.pixels.front() & 0xFFFFFF;
    for (int y = 0; y < now.height(); ++y) {
        for (int x = 0; x < now.width(); ++x) {
            const std::uint32_t pixel = now.pixels[static_cast<std::size_t>(y) * now.width() + x] & 0xFFFFFF;
            const std::uint32_t old =
                before.pixels[static_cast<std::size_t>(y + rect.top - before.area.top) * before.width() + x + rect.left -
                              before.area.left] & 0xFFFFFF;
            differing += pixel != old ? 1 : 0;
            severalColours = severalColours || pixel != first;
        }
    }
    return severalColours && differing * 2 >= now.pixels.size();
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindVisibleTopWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    RECT rect{};
    if (owner == search->processId && ::IsWindowVisible(window) && ::GetWindowRect(window, &rect) &&
        rect.right - rect.left >= 100 && rect.bottom - rect.top >= 100) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleTopWindow(DWORD processId) {
    WindowSearch search{processId, nullptr};
    ::EnumWindows(FindVisibleTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct RunResult {
    bool ready = false;
    double readyMs = 0.0;
    ProcessFigures figures;
};

RunResult MeasureStart(const std::wstring& program, DWORD settleMs) {
    RunResult result;
    const ScreenImage before = CaptureScreen(WholeScreen());
    if (before.pixels.empty()) {
        std::printf("the screen cannot be read\n");
        return result;
    }
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    LARGE_INTEGER started{};
    ::QueryPerformanceCounter(&started);
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info)) {
        std::printf("cannot start %ls (error %lu)\n", program.c_str(), ::GetLastError());
        return result;
    }
    base::UniqueHandle process(info.hProcess);
    base::UniqueHandle thread(info.hThread);
    HWND window = nullptr;
    const ULONGLONG deadline = ::GetTickCount64() + kReadyTimeoutMs;
    while (::GetTickCount64() < deadline && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
        window = VisibleTopWindow(info.dwProcessId);
        DWORD_PTR answer = 0;
        if (window != nullptr && ShowsPaintedWindow(window, before) &&
            ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerTimeoutMs, &answer) != 0) {
            LARGE_INTEGER ready{};
            ::QueryPerformanceCounter(&ready);
            result.ready = true;
            result.readyMs = Milliseconds(started, ready);
            break;
        }
        ::Sleep(1);
    }
    if (result.ready) {
        ::Sleep(settleMs);
        result.figures = ReadProcessFigures(process.get());
    }
    if (window != nullptr) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (::WaitForSingleObject(process.get(), kExitTimeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 99);
        ::WaitForSingleObject(process.get(), kExitTimeoutMs);
    }
    ::Sleep(300);  // the screen shows the bare desktop again before the next start
    return result;
}

struct Series {
    const char* name;
    std::wstring program;
    std::vector<double> readyMs;
    std::vector<double> workingSet;
    std::vector<double> committedPrivate;
};

void Run(Series& series, DWORD settleMs, bool counted) {
    const RunResult result = MeasureStart(series.program, settleMs);
    if (!result.ready) {
        std::printf("  %-7s not ready within %lu ms\n", series.name, kReadyTimeoutMs);
        return;
    }
    std::printf("  %-7s ready %8.1f ms  working set %6.1f MiB  committed private %6.1f MiB%s\n", series.name,
                result.readyMs, MiB(static_cast<double>(result.figures.workingSet)),
                MiB(static_cast<double>(result.figures.committedPrivate)), counted ? "" : "  (warm-up)");
    if (counted) {
        series.readyMs.push_back(result.readyMs);
        series.workingSet.push_back(static_cast<double>(result.figures.workingSet));
        series.committedPrivate.push_back(static_cast<double>(result.figures.committedPrivate));
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        std::fputs("usage: startup_figures RUNS SETTLE_MS FLOOR_PROGRAM PROGRAM\n", stderr);
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    const DWORD settleMs = static_cast<DWORD>(std::max(0, _wtoi(argv[2])));
    Series floor{"floor", argv[3], {}, {}, {}};
    Series program{"program", argv[4], {}, {}, {}};

    std::printf("warm-up, then %d counted runs of each, alternating; working set read %lu ms after ready\n", runs,
                settleMs);
    Run(floor, settleMs, false);
    Run(program, settleMs, false);
    for (int run = 0; run < runs; ++run) {
        Series& first = run % 2 == 0 ? floor : program;
        Series& second = run % 2 == 0 ? program : floor;
        Run(first, settleMs, true);
        Run(second, settleMs, true);
    }
    if (floor.readyMs.empty() || program.readyMs.empty()) {
        std::printf("no figures: a program never became ready\n");
        return 1;
    }
    const double floorReady = Median(floor.readyMs);
    const double programReady = Median(program.readyMs);
    const double floorSet = Median(floor.workingSet);
    const double programSet = Median(program.workingSet);
    std::printf("ready (median of %zu / %zu runs): program %.1f ms, floor %.1f ms, ratio %.2fx\n",
                program.readyMs.size(), floor.readyMs.size(), programReady, floorReady,
                floorReady > 0.0 ? programReady / floorReady : 0.0);
    std::printf("working set (median): program %.1f MiB, floor %.1f MiB, difference %+.1f MiB\n", MiB(programSet),
                MiB(floorSet), MiB(programSet - floorSet));
    std::printf("committed private (median): program %.1f MiB, floor %.1f MiB, difference %+.1f MiB\n",
                MiB(Median(program.committedPrivate)), MiB(Median(floor.committedPrivate)),
                MiB(Median(program.committedPrivate) - Median(floor.committedPrivate)));
    return 0;
}
