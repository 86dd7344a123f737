#pragma once
// Runs one of the system's own programs from the elevated client with nothing of the user's in
// between.
//
// The client runs with administrator rights, while the user's own environment (HKCU\Environment,
// writable by any program of the user) is not to be trusted: no command processor or shell
// reads the command line (they would expand %NAME% and obey & in it), the program is named by
// its full path and gets a command line whose every argument is quoted, and its environment is
// made from the system's folders alone. It inherits nothing but the null device as its standard
// handles, shows no window and starts in the system folder. The wait for it is bounded: a tool
// that does not end in time is ended, so that no elevated process stays behind unobserved.

#include <windows.h>

#include <string>
#include <vector>

namespace system_tool {

// One argument as the C runtime and CommandLineToArgvW read it back unchanged: always in
// quotes, a quote inside escaped, the backslashes before a quote or the closing quote doubled.
[[nodiscard]] std::wstring QuoteArgument(const std::wstring& argument);

// "<program>" followed by each argument, quoted. A program path holding a quote cannot be a
// file name and gives an empty text.
[[nodiscard]] std::wstring BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

// The tool's environment block (name=value texts, sorted without regard to case, ended by an
// empty text): SystemRoot, windir, SystemDrive, TEMP, TMP and PATH, all derived from the
// Windows and the system folder. Empty when `windowsFolder` is not a path with a drive.
[[nodiscard]] std::wstring SystemEnvironmentBlock(const std::wstring& windowsFolder, const std::wstring& systemFolder);

// How a run went.
struct [[nodiscard]] ToolRun {
    DWORD startError = ERROR_SUCCESS;  // why the tool could not be started; ERROR_SUCCESS when it ran
    bool ended = false;                // it ended within the limit
    DWORD exitCode = 0;                // its exit code when it ended
    [[nodiscard]] bool started() const noexcept { return startError == ERROR_SUCCESS; }
};

// How long a tool that was ended at the limit is waited for, so that it lets go of its files.
inline constexpr DWORD kEndWaitMs = 5000;

// Starts `program` (a full path in the system folder) with `arguments` and waits at most
// `limitMs` for it; a tool still running then is terminated. `windowsFolder` and
// `systemFolder` are the system's (GetSystemWindowsDirectoryW, GetSystemDirectoryW).
ToolRun RunSystemTool(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      const std::wstring& windowsFolder, const std::wstring& systemFolder, DWORD limitMs);

}  // namespace system_tool
