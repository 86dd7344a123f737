#pragma once
// Whether a process that bears the name of one of the suite's programs is that program, or a
// squatter of its name. The names stay what peers look for ("VelquoraSSDServer.exe" for the
// client's set-up question, "VelquoraSSD.exe" for the service's start of the client), but any
// ordinary user can run a program of that name from a folder of their own, and so silence the
// question or the start. A process counts as an instance of the program only when
// - its image is the program's file (the full path, compared without regard to letter case, as
//   the file system does): the program folder, which only administrators write, holds it; and
// - its token is elevated, as that of every instance the suite starts is: the program folder's
//   file run without elevation by an ordinary user (a compatibility layer allows it) is not one.
// A process whose image or token cannot be read does not count.

#include "base/Win32Handles.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace program_instance {

// What a process shows of itself; empty and false where it could not be read.
struct ProcessView {
    std::wstring image;     // QueryFullProcessImageNameW, in the Win32 form
    bool elevated = false;  // TokenElevation of its primary token
};

// The verdict on what was read: `programPath` empty names no program, so nothing is its instance.
[[nodiscard]] bool IsInstance(const ProcessView& view, std::wstring_view programPath);

// Reads the view of `process`, opened with at least PROCESS_QUERY_LIMITED_INFORMATION.
[[nodiscard]] ProcessView ViewProcess(HANDLE process);

// The process `processId`, opened to wait on it and read its image, when it is a running
// instance of `programPath`; empty otherwise (also when it has ended or cannot be opened).
[[nodiscard]] base::UniqueHandle OpenInstance(DWORD processId, std::wstring_view programPath);

// True when one of the listed processes of that executable file name (as IsProcessRunning
// compares it) is a running instance of `programPath`.
[[nodiscard]] bool IsInstanceRunning(const wchar_t* exeName, std::wstring_view programPath);

}  // namespace program_instance
