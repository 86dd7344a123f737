#pragma once
// How long the client's window keeps a person waiting: a thread sends WM_NULL to the client's
// main window every 10 ms and records how long each answer took. The waits the client imposes
// on purpose are taken out of the figure:
// - 1500 ms after a drive attaches: this probe's own hidden window receives the same
//   WM_DEVICECHANGE broadcast (DBT_DEVICEARRIVAL) as the client's window;
// - the volume rescan after an unlock: the life of a "cmd.exe" or "diskpart.exe" child of the
//   client, watched in process snapshots;
// - the service guard's 1000 ms wait after the set-up question: noted by whoever answered Yes.
// Each wait is taken from the longest answer that overlaps it (at most its length), so a wait
// never hides work that ran beside it.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct StallFigure {
    double longestMs = 0;       // the longest answer, less the known waits it held
    std::wstring duringStep;    // the step the story was in when that answer was asked for
    int pings = 0;              // answers received
    int attachWaits = 0;        // drive attaches seen
    int guardWaits = 0;         // service guard waits noted
    int rescans = 0;            // volume rescans seen
    double rescanMs = 0;        // their length together
    struct SlowAnswer {
        double ms;              // beyond the known waits it held
        double atMs;            // when it was asked for, from the probe's start
        std::wstring step;
    };
    std::vector<SlowAnswer> slowAnswers;  // every answer over kSlowAnswerMs, in order
};

// Answers slower than this are listed one by one, to find where a stall comes from.
inline constexpr double kSlowAnswerMs = 50;

class StallProbe {
public:
    StallProbe();
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // Names the step the story is in from now on (the figure says in which step it was).
    void Step(const std::wstring& name);
    // The service guard's 1000 ms wait starts about now (the set-up question was answered Yes).
    void NoteGuardWait();
    // Stops probing and works out the figure.
    StallFigure Finish();

private:
    struct Ping {
        double sentMs;
        double answeredMs;
        std::size_t step;
    };
    enum class WaitKind { Attach, Guard, Rescan };
    struct KnownWait {
        WaitKind kind;
        double startMs;
        double lengthMs;
        double searchFromMs;  // answers overlapping [searchFrom, searchTo] may hold it
        double searchToMs;
    };

    void ProbeLoop();
    void WatchRescans();
    void NoteWait(WaitKind kind, double startMs, double lengthMs, double searchFromMs, double searchToMs);
    [[nodiscard]] double NowMs() const;
    static LRESULT CALLBACK ListenerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    LARGE_INTEGER frequency_{};
    LARGE_INTEGER origin_{};
    std::atomic<bool> stop_{false};
    std::atomic<DWORD> clientProcess_{0};
    std::mutex mutex_;
    std::vector<std::wstring> steps_;
    std::vector<Ping> pings_;
    std::vector<KnownWait> waits_;
    std::thread probe_;
    std::thread rescanWatch_;
    bool finished_ = false;
};
