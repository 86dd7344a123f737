#pragma once

#include <windows.h>

namespace testsupport {

// CreateProcessW, tried again a few times when the start is refused: under Wine a start now and
// then fails at once on an otherwise sound call. Each refusal is written to standard error with
// its error code; after the last one the last error is left for the caller.
[[nodiscard]] bool CreateProcessPatiently(const wchar_t* application, wchar_t* commandLine, bool inheritHandles,
                                          DWORD creationFlags, STARTUPINFOW* startup, PROCESS_INFORMATION* process);

}  // namespace testsupport
