/*
 * Reads a process's memory and handle figures and does the arithmetic for reporting them.
 * ReadProcessFigures asks the system first, then walks the address space for committed private
 * memory and, if allowed, probes handle values when no count is given. Memory figures that cannot
 * be read stay 0.
 */
#include "ProcessFigures.h"

#include <psapi.h>

#include <algorithm>

namespace {

SIZE_T CommittedPrivateBytes(HANDLE process) {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region{};
    // The walk ends when the query fails past the last user address; the size check guarantees
    // progress.
    for (const char* address = nullptr;
         ::VirtualQueryEx(process, address, &region, sizeof region) == sizeof region && region.RegionSize != 0;
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += region.RegionSize;
        }
    }
    return total;
}

// Open handles of this process, counted one by one where the system does not count them (Wine).
DWORD CountOwnHandles() {
    DWORD count = 0;
    DWORD flags = 0;
    // Handle values are multiples of 4, so this makes 16,383 probes, up to 0xFFFC.
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        count += ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return count;
}

}  // namespace

ProcessFigures ReadProcessFigures(HANDLE process, bool countOwnHandles) {
    ProcessFigures figures;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
        figures.workingSet = counters.WorkingSetSize;
        figures.peakWorkingSet = counters.PeakWorkingSetSize;
        figures.privateBytes = counters.PrivateUsage;
    }
    figures.committedPrivate = CommittedPrivateBytes(process);
    // GetHandleInformation knows only the calling process's handles, hence the comparison of
    // process ids.
    if ((!::GetProcessHandleCount(process, &figures.handles) || figures.handles == 0) && countOwnHandles &&
        ::GetProcessId(process) == ::GetCurrentProcessId()) {
        figures.handles = CountOwnHandles();
    }
    return figures;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

double Median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    // For 4, 1, 3, 2 the sorted middle pair is 2 and 3, giving 2.5.
    return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2.0;
}
