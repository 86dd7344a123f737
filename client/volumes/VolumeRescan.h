#pragma once
// The volume rescan after an unlock with its bound and its folder seam as parameters, so that
// tests run it with a short bound; RescanVolumes runs it with the product's.

#include "base/Win32Handles.h"
#include "client/volumes/RescanScript.h"

#include <windows.h>

// How long the rescan waits for the partition tool. A rescan takes seconds, also with many
// disks; a tool still running after a minute has hung.
inline constexpr DWORD kRescanToolLimitMs = 60000;

// Runs the system's partition tool (System32\diskpart.exe, found through GetSystemDirectoryW)
// once on the rescan script, holding `lock` from just before the start until the tool has ended
// or was ended at `limitMs`. 1 when the tool ran; 0 when a step before it failed (no tool, no
// script, no start). Its only caller ignores the result.
[[nodiscard]] int RescanVolumesWithin(base::CriticalSection& lock, DWORD limitMs,
                                      FolderMaker makeFolder = &::CreateDirectoryW);

// The rescan with the product's bound, one at a time in the process; 1 when the tool ran. It
// waits for the tool: run it off the window's thread.
[[nodiscard]] int RescanVolumes();
