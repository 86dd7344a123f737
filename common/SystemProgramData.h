#pragma once
// The system's ProgramData folder, as the shell names it (FOLDERID_ProgramData). It is not always
// C:\ProgramData: on a system installed on another volume, a user could create that path and
// everything in it.

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace program_folder {

// SHGetKnownFolderPath's shape; tests hand in one of their own.
using KnownFolderQuery = HRESULT(WINAPI*)(REFKNOWNFOLDERID folder, DWORD flags, HANDLE token, PWSTR* path);

// The shell's SHGetKnownFolderPath, bound from System32 when first called.
HRESULT WINAPI ShellKnownFolderPath(REFKNOWNFOLDERID folder, DWORD flags, HANDLE token, PWSTR* path);

// The folder `query` reports for FOLDERID_ProgramData, without a trailing backslash. Empty when
// it reports none, or anything but a full path on a drive letter ("X:\..."), the only form the
// folder checks walk.
[[nodiscard]] std::wstring SystemProgramData(KnownFolderQuery query = &ShellKnownFolderPath);

// The system's, asked once per process: it does not move while a program runs. Read from the
// machine's profile list (what the known folder is made from); where that names none, the known
// folder as the shell reports it.
[[nodiscard]] const std::wstring& ProgramDataFolder();

// `path` in the ANSI code page, for the programs that use the narrow functions; empty when a
// character has no exact form there (a best-fit look-alike would name another folder).
[[nodiscard]] std::string AnsiPath(const std::wstring& path);

}  // namespace program_folder
