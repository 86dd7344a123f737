// Soak benchmark of the drive watcher: many ticks against the emulator, with the CPU time per
// tick and the process memory at start and end. Prints figures; passes no judgement.
//
// Usage: service_soak_benchmark [TICKS] [CLIENT_PATH]
// The drives are whatever the emulator's state holds (set them up with bridgesim first); the
// client path defaults to one that does not exist, so that every tick with a locked drive also
// walks the process list and makes a launch attempt.

#include "common/DriveManager.h"
#include "service/DriveWatcher.h"

#include <psapi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Memory {
    SIZE_T workingSet = 0;
    SIZE_T privateBytes = 0;    // as the system reports it (Wine reports 0)
    SIZE_T committedPrivate = 0;  // counted from the address space: committed private pages
    SIZE_T heapInUse = 0;         // busy blocks of all heaps
    DWORD handles = 0;
};

SIZE_T CommittedPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const char* address = nullptr;
         ::VirtualQuery(address, &region, sizeof region) == sizeof region;
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += region.RegionSize;
        }
        if (region.RegionSize == 0) {
            break;
        }
    }
    return total;
}

// Busy bytes of every heap of the process (the C runtime keeps its own).
SIZE_T HeapBytesInUse() {
    HANDLE heaps[64] = {};
    const DWORD count = ::GetProcessHeaps(64, heaps);
    SIZE_T total = 0;
    for (DWORD index = 0; index < count && index < 64; ++index) {
        if (!::HeapLock(heaps[index])) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        while (::HeapWalk(heaps[index], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                total += entry.cbData;
            }
        }
        ::HeapUnlock(heaps[index]);
    }
    return total;
}

Memory ReadMemory() {
    Memory memory;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
        memory.workingSet = counters.WorkingSetSize;
        memory.privateBytes = counters.PrivateUsage;
    }
    memory.committedPrivate = CommittedPrivateBytes();
    memory.heapInUse = HeapBytesInUse();
    ::GetProcessHandleCount(::GetCurrentProcess(), &memory.handles);
    return memory;
}

double ThreadCpuMs() {
    FILETIME created{}, exited{}, kernel{}, user{};
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(value(kernel) + value(user)) / 10000.0;
}

double KiB(SIZE_T bytes) { return static_cast<double>(bytes) / 1024.0; }
double GrowthKiB(SIZE_T before, SIZE_T after) { return (static_cast<double>(after) - static_cast<double>(before)) / 1024.0; }

void PrintMemory(const char* when, const Memory& memory) {
    std::printf("%-6s working set %9.1f KiB, private bytes %9.1f KiB, committed private %9.1f KiB, "
                "heaps in use %9.1f KiB, handles %lu\n",
                when, KiB(memory.workingSet), KiB(memory.privateBytes), KiB(memory.committedPrivate),
                KiB(memory.heapInUse), memory.handles);
}

}  // namespace

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
    const char* clientPath = argc > 2 ? argv[2] : "C:\\VelquoraSoak\\missing\\VelquoraSSD.exe";

    DriveManager manager;
    if (!manager.bound()) {
        std::printf("the drive-bridge library could not be bound: %s\n", manager.initError.c_str());
        return 1;
    }
    watcher::SystemEnvironment environment(manager, clientPath, "VelquoraSoakClient.exe");
    watcher::State state;

    // One tick first, so that start-up allocations are not counted as growth.
    (void)watcher::Tick(environment, state, true);
    std::printf("drives listed: %zu\n", state.records.size());
    for (const DriveRecord& record : state.records) {
        std::printf("  index %d state %d %s", record.index, static_cast<int>(manager.GetSecurityState(record.index)),
                    record.description.c_str());
    }
    const Memory before = ReadMemory();
    const double cpuBefore = ThreadCpuMs();
    const ULONGLONG wallBefore = ::GetTickCount64();
    for (int tick = 0; tick < ticks; ++tick) {
        (void)watcher::Tick(environment, state, true);
    }
    const double cpu = ThreadCpuMs() - cpuBefore;
    const ULONGLONG wall = ::GetTickCount64() - wallBefore;
    const Memory after = ReadMemory();

    std::printf("ticks %d, CPU %.1f ms in all, %.3f ms per tick, wall %.3f ms per tick\n", ticks, cpu,
                ticks > 0 ? cpu / ticks : 0.0, ticks > 0 ? static_cast<double>(wall) / ticks : 0.0);
    PrintMemory("start", before);
    PrintMemory("end", after);
    std::printf("growth: working set %+.1f KiB, private bytes %+.1f KiB, committed private %+.1f KiB, "
                "heaps in use %+.1f KiB, handles %+ld\n",
                GrowthKiB(before.workingSet, after.workingSet), GrowthKiB(before.privateBytes, after.privateBytes),
                GrowthKiB(before.committedPrivate, after.committedPrivate), GrowthKiB(before.heapInUse, after.heapInUse),
                static_cast<long>(after.handles) - static_cast<long>(before.handles));
    return 0;
}
