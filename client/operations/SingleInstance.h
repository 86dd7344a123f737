#pragma once
// One client at a time, told apart from a squatter. The client's mutex keeps its known name
// "VelquoraSSD" (peers look for it), but the elevated client makes it with a descriptor of its
// own: owner Administrators, reachable by SYSTEM and Administrators only. A mutex of that name
// made first by anyone else (an ordinary program of the user, with its maker's default rights)
// is not a running client: it is let go, and the client starts as if none ran, only without
// the single-instance signal for this run.

#include "base/Win32Handles.h"
#include "client/operations/DriveGate.h"

#include <windows.h>

inline constexpr const wchar_t* kSingleInstanceMutexName = L"VelquoraSSD";
// The same rights as the drive's gate: only the suite's elevated programs reach it.
inline constexpr const wchar_t* kSingleInstanceSddl = kDriveGateSddl;

struct SingleInstanceClaim {
    bool anotherClientRuns = false;  // a client of the suite holds the name: this start ends
    base::UniqueHandle mutex;        // held for the life of the process; may be empty
};

// Creates the mutex through `objects` (the system's, or a test's) and judges a name found
// existing by its owner and rights (IsSuiteGate). A mutex that cannot be made at all leaves the
// client unprotected, as before.
[[nodiscard]] SingleInstanceClaim ClaimSingleInstance(GateObjects& objects);
[[nodiscard]] SingleInstanceClaim ClaimSingleInstance();
