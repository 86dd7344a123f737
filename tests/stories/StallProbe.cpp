/*
 * Times how long the client's window takes to answer and subtracts the known waits. One thread
 * pings the client and serves a hidden window that hears device broadcasts; the other polls for
 * rescan programs. Both use milliseconds from one origin and add to shared lists under the mutex.
 * Finish joins both threads, then reads the lists without locking, charges each wait to at most
 * one answer and reports what is left.
 */
#include "StallProbe.h"

#include "ClientUi.h"
#include "base/Win32Handles.h"

#include <dbt.h>
#include <tlhelp32.h>

#include <algorithm>

namespace {

constexpr double kAttachWaitMs = 1500;
constexpr double kGuardWaitMs = 1000;
constexpr DWORD kPingIntervalMs = 10;
// Also the margin searched on both sides of a rescan, as polling sees its start and end late.
constexpr DWORD kRescanPollMs = 50;
constexpr const wchar_t* kListenerClass = L"VelquoraStoryStallProbe";

bool IsRescanProgram(const wchar_t* exeName) {
    return ::lstrcmpiW(exeName, L"cmd.exe") == 0 || ::lstrcmpiW(exeName, L"diskpart.exe") == 0;
}

// Whether a rescan program runs as a child of the client.
bool RescanRunning(DWORD clientProcess) {
    base::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set first.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        // Only direct children count; a diskpart.exe started by a cmd.exe child is covered while
        // that cmd.exe lives.
        if (entry.th32ParentProcessID == clientProcess && IsRescanProgram(entry.szExeFile)) {
            return true;
        }
    }
    return false;
}

}  // namespace

StallProbe::StallProbe() {
    ::QueryPerformanceFrequency(&frequency_);
    ::QueryPerformanceCounter(&origin_);
    // The first step must exist before the threads start, because ProbeLoop takes the last index
    // of this list.
    steps_.push_back(L"start");
    probe_ = std::thread([this] { ProbeLoop(); });
    rescanWatch_ = std::thread([this] { WatchRescans(); });
}

// Joins the threads if Finish was not called; destroying a running std::thread would end the
// program.
StallProbe::~StallProbe() { (void)Finish(); }

double StallProbe::NowMs() const {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    // At 10,000,000 ticks a second, a difference of 25,000 ticks gives 2.5 ms.
    return static_cast<double>(now.QuadPart - origin_.QuadPart) * 1000.0 / static_cast<double>(frequency_.QuadPart);
}

void StallProbe::Step(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Names are only appended, so the index kept in a ping stays valid.
    steps_.push_back(name);
}

void StallProbe::NoteGuardWait() {
    const double now = NowMs();
    // The copy of the program files runs before the wait: the answer holding it may be long.
    NoteWait(WaitKind::Guard, now, kGuardWaitMs, now - 200, now + 60000);
}

void StallProbe::NoteWait(WaitKind kind, double startMs, double lengthMs, double searchFromMs, double searchToMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.push_back({kind, startMs, lengthMs, searchFromMs, searchToMs});
}

LRESULT CALLBACK StallProbe::ListenerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The creation parameter is the probe itself, stored here so later messages can find it.
        // DefWindowProcW below still has to see this message for the creation to go on.
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL) {
        if (auto* probe = reinterpret_cast<StallProbe*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
            // An arrival at 10000 ms is matched with answers overlapping 9500 to 13500 ms.
            const double now = probe->NowMs();
            // The client may get the broadcast a little before or after this window.
            probe->NoteWait(WaitKind::Attach, now, kAttachWaitMs, now - 500, now + kAttachWaitMs + 2000);
        }
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void StallProbe::ProbeLoop() {
    // The window is created on this thread because only the creating thread can receive its
    // messages.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ListenerProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kListenerClass;
    ::RegisterClassW(&windowClass);  // a second probe finds the class registered already
    // A hidden top-level window: broadcasts reach it as they reach the client's.
    HWND listener = ::CreateWindowExW(0, kListenerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      windowClass.hInstance, this);
    while (!stop_) {
        if (HWND client = FindClientWindow()) {
            DWORD processId = 0;
            ::GetWindowThreadProcessId(client, &processId);
            // Tells WatchRescans whose children to look for; until then it sees 0 and skips the
            // snapshots.
            clientProcess_ = processId;
            std::size_t step = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Taken before the ping is sent, so a slow answer belongs to the step in which it
                // was asked for, even if the story moves on meanwhile.
                step = steps_.size() - 1;
            }
            const double sent = NowMs();
            // A failed send, or no answer within 120 seconds, returns 0 and adds no ping.
            DWORD_PTR ignored = 0;
            // Broadcasts sent to this thread's window are handled while the call waits.
            if (::SendMessageTimeoutW(client, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &ignored) != 0) {
                const double answered = NowMs();
                std::lock_guard<std::mutex> lock(mutex_);
                pings_.push_back({sent, answered, step});
            }
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kPingIntervalMs, QS_ALLINPUT);
        MSG message{};
        // The queue is emptied each round, since the wait above wakes early only for newly arrived
        // input.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    if (listener != nullptr) {
        ::DestroyWindow(listener);
    }
}

void StallProbe::WatchRescans() {
    bool running = false;
    double startedMs = 0;
    while (!stop_) {
        const DWORD client = clientProcess_;
        const bool now = client != 0 && RescanRunning(client);
        // Only changes between polls matter: a start is remembered and an end records the wait.
        // Programs that follow each other without a poll finding none count as one rescan.
        if (now && !running) {
            startedMs = NowMs();
        } else if (!now && running) {
            const double ended = NowMs();
            // A rescan seen from 2000 to 2600 ms is 600 ms long and is searched for from 1950 to
            // 2650 ms.
            NoteWait(WaitKind::Rescan, startedMs, ended - startedMs, startedMs - kRescanPollMs, ended + kRescanPollMs);
        }
        running = now;
        ::Sleep(kRescanPollMs);
    }
}

StallFigure StallProbe::Finish() {
    StallFigure figure;
    // A second call, such as the destructor's, returns an empty figure and does not join again.
    if (finished_) {
        return figure;
    }
    finished_ = true;
    stop_ = true;
    // This can block until the ping under way is answered or times out.
    probe_.join();
    rescanWatch_.join();

    // Known wait time charged to each ping, by the same index; several waits may add up on one
    // answer.
    std::vector<double> held(pings_.size(), 0.0);
    for (const KnownWait& wait : waits_) {
        // The longest answer overlapping the wait holds it.
        std::size_t holder = pings_.size();
        // Below zero so that even an answer of no measurable length can be chosen; on a tie the
        // earlier answer stays.
        double longest = -1;
        for (std::size_t i = 0; i < pings_.size(); ++i) {
            const Ping& ping = pings_[i];
            const double length = ping.answeredMs - ping.sentMs;
            if (ping.answeredMs >= wait.searchFromMs && ping.sentMs <= wait.searchToMs && length > longest) {
                holder = i;
                longest = length;
            }
        }
        // A wait that overlaps no answer is still counted below, but shortens nothing.
        if (holder < pings_.size()) {
            held[holder] += wait.lengthMs;
        }
        switch (wait.kind) {
        case WaitKind::Attach: ++figure.attachWaits; break;
        case WaitKind::Guard: ++figure.guardWaits; break;
        case WaitKind::Rescan:
            ++figure.rescans;
            figure.rescanMs += wait.lengthMs;
            break;
        }
    }
    figure.pings = static_cast<int>(pings_.size());
    for (std::size_t i = 0; i < pings_.size(); ++i) {
        // An answer of 1800 ms holding an attach wait of 1500 leaves a stall of 300; one of 1200
        // would give -300 and is raised to 0.
        const double stall = std::max(0.0, pings_[i].answeredMs - pings_[i].sentMs - held[i]);
        if (stall > kSlowAnswerMs) {
            figure.slowAnswers.push_back({stall, pings_[i].sentMs, steps_[pings_[i].step]});
        }
        // The first of equal stalls names the step; if no stall is above 0, the step stays empty.
        if (stall > figure.longestMs) {
            figure.longestMs = stall;
            figure.duringStep = steps_[pings_[i].step];
        }
    }
    return figure;
}
