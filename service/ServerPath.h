#pragma once
// The one program the service may be registered for, started as and run as: the server in the
// program folder.
//
// The service runs as LocalSystem whatever program its registration names, and its watcher loads
// JMUsbDll.dll from that program's folder. A program anywhere else (a folder an ordinary user can
// write, a USB stick, a drive letter another device may take later) would hand both to whoever
// controls that place, so every other path is refused: a server started by hand from elsewhere
// registers nothing, a registration naming another program is never started, and a service
// process started from elsewhere stops before its watcher runs.
//
// Paths are compared whole and without regard to letter case, as the file system does; any other
// spelling of the same file (a short name, "..", a trailing dot) counts as another program.

#include <windows.h>

#include <string>
#include <string_view>

namespace server_path {

inline constexpr const wchar_t* kServerFileName = L"VelquoraSSDServer.exe";

// <ProgramData>\Halvenmoor\VelquoraSSD\VelquoraSSDServer.exe; empty when the system names no
// ProgramData folder, so that nothing is the program folder's server then.
[[nodiscard]] std::wstring ProgramFolderServer();

// True when `programPath` is the program folder's server.
[[nodiscard]] bool IsProgramFolderServer(std::wstring_view programPath);

// True when a registration's binary path is the program folder's server in double quotes with
// nothing before or after them: the form the service is registered with.
[[nodiscard]] bool IsProgramFolderServerCommand(std::wstring_view binaryPath);

// The running program's full path; empty when it cannot be read whole.
[[nodiscard]] std::wstring OwnProgramPath();

// The binary path `service` (opened with SERVICE_QUERY_CONFIG) is registered with. Read in the
// wide form: the narrow one could turn look-alike characters of another path into ours.
[[nodiscard]] DWORD ReadRegisteredBinaryPath(SC_HANDLE service, std::wstring& binaryPath);

}  // namespace server_path
