#pragma once
// Which programs hold files open on a volume, for a lock the volume refused: every process's
// open file handles, as the system lists them, whose path lies on the volume. The system gives
// no promise here: a process this one may not open (another session's protected process) is not
// seen, and the search is given a bound, after which what it found so far is not used.

#include <windows.h>

#include <string>
#include <vector>

struct VolumeHolder {
    DWORD processId = 0;
    std::wstring program;  // the program file's name ("notepad.exe"); empty when unknown
};

// The programs other than this process with a file (or the volume itself) open on the volume
// behind `letter`, each once, by process id. False when the system did not let them be known.
[[nodiscard]] bool FindVolumeHolders(char letter, std::vector<VolumeHolder>& holders);
