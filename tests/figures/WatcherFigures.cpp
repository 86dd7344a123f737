// Figures of the service's drive watcher against the drive-bridge library it calls.
//
//   watcher_figures cpu UNITS BLOCKS BLOCK_MS [by-hand]
//       CPU time of the watcher's tick in its steady state (drives attached, the client started
//       by the watcher and running; with by-hand, started by someone else) against the bare library calls such a tick makes: the
//       listing, letters and product texts of every unit, the status of the brand's units up to
//       the first locked one. Blocks of BLOCK_MS alternate between the two.
//   watcher_figures soak UNITS TICKS WARMUP_TICKS
//       Working set, committed private bytes and handles of this process at the start, after
//       the warm-up ticks and at the end of TICKS ticks of the same steady state.
//
// Both set up the emulator's drives themselves in the state folder (JMBRIDGE_STATE_DIR):
// UNITS / 2 drives of the brand (a disk and a CD-ROM unit each), all without password except
// the last one, which is locked. The ticks are the service's own (watcher::Tick over the
// drive manager); the client is this program, which runs. Figures only; nothing passes or fails.

#include "ProcessFigures.h"
#include "common/DriveManager.h"
#include "service/DriveWatcher.h"
#include "sim/StateStore.h"

#include <JMUsbDll.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SetUpDrives(int units) {
    jmsim::StateStore store(jmsim::StateFolderFromEnvironment());
    return store.Update([units](jmsim::SimState& state) {
        state.drives.clear();
        const int drives = units / 2;
        for (int number = 0; number < drives; ++number) {
            jmsim::SimDrive drive;
            char serial[16] = {};
            std::snprintf(serial, sizeof serial, "FIGURES%05d", number);
            drive.serial = serial;
            drive.attached = true;
            if (number < 10) {  // letters run out after ten drives; the rest have none
                drive.diskLetter = static_cast<char>('E' + 2 * number);
                drive.cdLetter = static_cast<char>('F' + 2 * number);
            }
            if (number == drives - 1) {
                drive.passwordState = jmsim::PasswordState::Locked;
                if (!jmsim::HashPassword("figures", drive.password)) {
                    return false;
                }
            }
            state.drives.push_back(std::move(drive));
        }
        return true;
    });
}

// The library's entries, bound by name from the program's folder as the drive manager binds them.
struct LibraryCalls {
    decltype(&GetUsbIdList) list = nullptr;
    decltype(&JMGetDiskLetterEx) letters = nullptr;
    decltype(&AP_GetProductInfo) product = nullptr;
    decltype(&AP_GetSecurityStatus) status = nullptr;
};

bool BindLibrary(LibraryCalls& calls) {
    wchar_t self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    HMODULE library = ::LoadLibraryW((folder + L"JMUsbDll.dll").c_str());  // held until the process ends
    if (library == nullptr) {
        return false;
    }
    calls.list = reinterpret_cast<decltype(&GetUsbIdList)>(::GetProcAddress(library, "GetUsbIdList"));
    calls.letters = reinterpret_cast<decltype(&JMGetDiskLetterEx)>(::GetProcAddress(library, "JMGetDiskLetterEx"));
    calls.product = reinterpret_cast<decltype(&AP_GetProductInfo)>(::GetProcAddress(library, "AP_GetProductInfo"));
    calls.status = reinterpret_cast<decltype(&AP_GetSecurityStatus)>(::GetProcAddress(library, "AP_GetSecurityStatus"));
    return calls.list && calls.letters && calls.product && calls.status;
}

// The library calls of one tick and nothing else: no records, no texts beyond the buffers.
void BareTick(const LibraryCalls& calls) {
    static char paths[jmusb::kPathTableEntries][jmusb::kPathBytes];
    int brand[jmusb::kPathTableEntries];
    int brandCount = 0;
    const int listed = calls.list(paths, jmusb::kPathTableEntries);
    const int count = listed < jmusb::kPathTableEntries ? listed : jmusb::kPathTableEntries;
    for (int index = 0; index < count; ++index) {
        char letters[jmusb::kLettersBytes] = {};
        (void)calls.letters(paths[index], letters);
        char product[jmusb::kProductTextBytes] = {};
        char serial[jmusb::kProductTextBytes] = {};
        char vendor[jmusb::kProductTextBytes] = {};
        char revision[jmusb::kRevisionTextBytes] = {};
        (void)calls.product(paths[index], product, serial, vendor, revision);
        if (std::strcmp(vendor, "VELQUORA") == 0) {
            brand[brandCount++] = index;
        }
    }
    for (int position = 0; position < brandCount; ++position) {
        unsigned char reply[jmusb::kStatusReplyBytes] = {};
        if (calls.status(paths[brand[position]], jmusb::kSecurityStatusClass, reply) == 1 &&
            reply[2] == jmusb::kReplyPasswordSet && reply[1] == jmusb::kReplyLocked) {
            break;
        }
    }
}

double ThreadCpuMs() {
    FILETIME created{}, exited{}, kernel{}, user{};
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(value(kernel) + value(user)) / 10000.0;
}

// This program stands for the client: it runs from the client's path, and the watcher started it.
std::string OwnProgramPath() {
    char self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    return std::string(self, length);
}

std::string OwnProcessName() {
    const std::string path = OwnProgramPath();
    return path.substr(path.find_last_of('\\') + 1);
}

struct Totals {
    double cpuMs = 0.0;
    double wallMs = 0.0;
    long long ticks = 0;
    [[nodiscard]] double CpuPerTick() const { return ticks > 0 ? cpuMs / static_cast<double>(ticks) : 0.0; }
    [[nodiscard]] double WallPerTick() const { return ticks > 0 ? wallMs / static_cast<double>(ticks) : 0.0; }
};

template <typename TickFunction>
void RunBlock(Totals& totals, DWORD blockMs, TickFunction tick) {
    const double cpuBefore = ThreadCpuMs();
    const ULONGLONG start = ::GetTickCount64();
    long long ticks = 0;
    ULONGLONG now = start;
    while (now - start < blockMs) {
        tick();
        ++ticks;
        now = ::GetTickCount64();
    }
    totals.cpuMs += ThreadCpuMs() - cpuBefore;
    totals.wallMs += static_cast<double>(now - start);
    totals.ticks += ticks;
}

int RunCpu(int units, int blocks, DWORD blockMs, bool launchedByWatcher) {
    if (!SetUpDrives(units)) {
        std::printf("the emulator's drives cannot be set up\n");
        return 1;
    }
    LibraryCalls calls;
    DriveManager manager;
    if (!BindLibrary(calls) || !manager.bound()) {
        std::printf("the drive-bridge library cannot be bound\n");
        return 1;
    }
    const std::string clientName = OwnProcessName();
    watcher::SystemEnvironment environment(manager, OwnProgramPath(), clientName.c_str());
    watcher::State state;
    state.clientLaunched = launchedByWatcher;
    (void)watcher::Tick(environment, state, true);
    BareTick(calls);
    Totals bare;
    Totals tick;
    for (int block = 0; block < blocks; ++block) {
        RunBlock(bare, blockMs, [&] { BareTick(calls); });
        RunBlock(tick, blockMs, [&] { (void)watcher::Tick(environment, state, true); });
    }
    const double ratio = bare.CpuPerTick() > 0.0 ? tick.CpuPerTick() / bare.CpuPerTick() : 0.0;
    std::printf("%3d units (%zu listed%s): tick %8.4f ms CPU (%8.4f wall, %lld ticks), library calls %8.4f ms CPU "
                "(%8.4f wall, %lld ticks), ratio %.2fx\n",
                units, state.records.size(), launchedByWatcher ? "" : ", client started by hand", tick.CpuPerTick(), tick.WallPerTick(), tick.ticks, bare.CpuPerTick(),
                bare.WallPerTick(), bare.ticks, ratio);
    return 0;
}

void PrintFigures(const char* when, const ProcessFigures& figures) {
    std::printf("  %-8s working set %8.1f KiB, committed private %8.1f KiB, private bytes %8.1f KiB, handles %lu\n",
                when, static_cast<double>(figures.workingSet) / 1024.0,
                static_cast<double>(figures.committedPrivate) / 1024.0, static_cast<double>(figures.privateBytes) / 1024.0,
                figures.handles);
}

double GrowthKiB(SIZE_T before, SIZE_T after) {
    return (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
}

int RunSoak(int units, long long ticks, long long warmupTicks) {
    if (!SetUpDrives(units)) {
        std::printf("the emulator's drives cannot be set up\n");
        return 1;
    }
    DriveManager manager;
    if (!manager.bound()) {
        std::printf("the drive-bridge library cannot be bound\n");
        return 1;
    }
    const std::string clientName = OwnProcessName();
    watcher::SystemEnvironment environment(manager, OwnProgramPath(), clientName.c_str());
    watcher::State state;
    state.clientLaunched = true;
    (void)watcher::Tick(environment, state, true);
    const ProcessFigures start = ReadProcessFigures(::GetCurrentProcess(), true);
    const ULONGLONG began = ::GetTickCount64();
    long long done = 0;
    for (; done < warmupTicks && done < ticks; ++done) {
        (void)watcher::Tick(environment, state, true);
    }
    const ProcessFigures warm = ReadProcessFigures(::GetCurrentProcess(), true);
    for (; done < ticks; ++done) {
        (void)watcher::Tick(environment, state, true);
    }
    const ProcessFigures end = ReadProcessFigures(::GetCurrentProcess(), true);
    std::printf("%lld ticks with %d units in %.1f s (%zu listed each)\n", ticks, units,
                static_cast<double>(::GetTickCount64() - began) / 1000.0, state.records.size());
    PrintFigures("start", start);
    PrintFigures("warm", warm);
    PrintFigures("end", end);
    std::printf("  growth after warm-up (%lld ticks): working set %+.1f KiB, committed private %+.1f KiB, "
                "handles %+ld\n",
                warmupTicks, GrowthKiB(warm.workingSet, end.workingSet),
                GrowthKiB(warm.committedPrivate, end.committedPrivate),
                static_cast<long>(end.handles) - static_cast<long>(warm.handles));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cpu" && argc >= 5) {
        const bool byHand = argc > 5 && std::string(argv[5]) == "by-hand";
        return RunCpu(std::atoi(argv[2]), std::atoi(argv[3]), static_cast<DWORD>(std::atoi(argv[4])), !byHand);
    }
    if (mode == "soak" && argc >= 5) {
        return RunSoak(std::atoi(argv[2]), std::atoll(argv[3]), std::atoll(argv[4]));
    }
    std::fputs("usage: watcher_figures cpu UNITS BLOCKS BLOCK_MS [by-hand] | soak UNITS TICKS WARMUP_TICKS\n", stderr);
    return 2;
}
