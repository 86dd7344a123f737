#pragma once
// What the figures programs read of a process: its memory and handles, and medians of samples.

#include <windows.h>

#include <vector>

struct ProcessFigures {
    SIZE_T workingSet = 0;
    SIZE_T peakWorkingSet = 0;
    SIZE_T privateBytes = 0;      // as the system reports it (Wine reports 0)
    SIZE_T committedPrivate = 0;  // committed private pages, counted from the address space
    DWORD handles = 0;
};

// The figures of a process opened with PROCESS_QUERY_INFORMATION | PROCESS_VM_READ (or the
// current process). Where the system does not count handles (Wine), the current process can
// count its own one by one, which takes a good part of a second.
[[nodiscard]] ProcessFigures ReadProcessFigures(HANDLE process, bool countOwnHandles = false);

[[nodiscard]] double MiB(double bytes);
[[nodiscard]] double Median(std::vector<double> samples);
