#pragma once
// Process check and launch shared by the three programs. The client uses the wide forms,
// the service and the cleaner the ANSI forms.

#include <windows.h>

#include <vector>

// True when a process whose executable file name equals `exeName` exactly (case-sensitive, no
// folder) runs; false also when no process snapshot can be taken.
[[nodiscard]] bool IsProcessRunning(const char* exeName);
[[nodiscard]] bool IsProcessRunning(const wchar_t* exeName);
// The identifiers of every such process, in the order the process list gives them; none also
// when no snapshot can be taken.
[[nodiscard]] std::vector<DWORD> FindProcessIds(const char* exeName);
[[nodiscard]] std::vector<DWORD> FindProcessIds(const wchar_t* exeName);

// Starts the program named by `commandLine` (a writable buffer of at most 260 characters: the
// full path, no quotes, no arguments) on "winsta0\default" with a new console. Neither waits for
// the program nor keeps a handle.
//
// consoleSession false: the caller's own token, in the caller's session, with that token's user
// environment and the caller's current folder.
// consoleSession true (a service): the token of the user logged on at the active console, never
// the service's own; that user's linked elevated token when there is one. The environment and
// the current folder (the system folder) are the system's, with the token's profile folders,
// never the user's own variables (common/LaunchEnvironment.h). With nobody logged on nothing
// starts. The outcome of the creation attempt is written to the debugger output.
[[nodiscard]] bool LaunchAsUser(char* commandLine, bool consoleSession);
[[nodiscard]] bool LaunchAsUser(wchar_t* commandLine, bool consoleSession);

// Starts the program under the console user's own token as it is (never its elevated linked
// token), in the console session, as LaunchAsUser does otherwise. For a program that asks for
// no rights, such as the launcher that calls the elevation prompt for a standard user.
[[nodiscard]] bool LaunchAsConsoleUserUnelevated(char* commandLine);

// What the token of the user at the active console says; all false when there is none.
struct ConsoleUserFacts {
    bool tokenObtained = false;
    bool elevated = false;                // TokenElevation
    bool limitedWithLinkedToken = false;  // UAC's filtered token of an administrator
};
[[nodiscard]] ConsoleUserFacts ReadConsoleUserFacts();
