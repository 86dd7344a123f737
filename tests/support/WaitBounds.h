#pragma once
// How long a test waits for the system to reach a state before it gives up. Each bound exists
// only to end a hang: it is several times what a quiet machine needs, so that a machine busy with
// other work is slow, never red. A wait that shows that something does NOT happen is not one of
// these; it is named where it is used.

#include <windows.h>

namespace testsupport {

// A window to follow a change: a page after a click or a device change, a chip reset seen
// (detach, attach again, the volumes' moment), a box to open.
inline constexpr DWORD kWindowFollowsMs = 60000;
// A job of a program to report: an unlock, a lock, a password change, a program's answer.
inline constexpr DWORD kJobReportsMs = 60000;
// A whole reset: the erase, the chip's restart, the layout and the format.
inline constexpr DWORD kResetJobMs = 180000;
// The Service Control Manager to show a service in a state, a service's process to start or go.
inline constexpr DWORD kServiceStateMs = 60000;
// A program the test runs to its end.
inline constexpr DWORD kProgramEndsMs = 120000;
// A process the test ended (or told to end) to be gone, its files and its name free again.
inline constexpr DWORD kProcessGoesMs = 60000;

}  // namespace testsupport
