#pragma once
// The suite's event source in the system's Application log: registered by the service's set-up,
// removed by the cleaner.
//
// The Event Viewer, run by an administrator, loads the module EventMessageFile names to read the
// events' texts. So it names only the program folder's server (the module that carries the
// message table, in the folder only the system and the administrators can write), never the
// path a program happens to run from.

#include <windows.h>

#include <string>

namespace event_source {

// Below HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* kApplicationLogKeyPath =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
inline constexpr const wchar_t* kSourceKeyPath =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VelquoraSSD";
// The event types the suite writes: error, warning and information.
inline constexpr DWORD kTypesSupported = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

// Creates or rewrites the source with `messageFile` (a full path) as its EventMessageFile.
// ERROR_INVALID_PARAMETER for an empty or relative path; otherwise the registry's error.
[[nodiscard]] LSTATUS Register(const std::wstring& messageFile);

// Deletes the source's key. ERROR_SUCCESS also when there was none.
[[nodiscard]] LSTATUS Remove();

}  // namespace event_source
