#pragma once
// Removal of the previous and the current server generation: process, service, program folder.

#include "base/FolderTree.h"

#include <windows.h>

#include <string>

namespace cleaner {

struct Generation {
    const char* processName;
    const char* serviceName;
    const char* folderBelowProgramData;  // its program folder, below the system's ProgramData
};

inline constexpr Generation kPreviousGeneration{"Grelvanto.exe", "VelquoraSSD", "VelquoraApps"};
inline constexpr Generation kCurrentGeneration{"VelquoraSSDServer.exe", "VelquoraSSDServer",
                                               "Halvenmoor\\VelquoraSSD"};

// The generation's program folder under `programData` (ANSI, no trailing backslash); empty for
// an empty `programData`.
[[nodiscard]] std::string ProgramFolderOf(const Generation& generation, const std::string& programData);
// The same under the system's ProgramData folder; empty when the system names none that has an
// exact ANSI form, and then no folder is removed.
[[nodiscard]] std::string ProgramFolderOf(const Generation& generation);

// How long a terminated server may take to end before its service and folder are removed.
inline constexpr DWORD kProcessExitWaitMs = 5000;

// Terminates the first process whose executable file name equals `exeName` exactly and waits,
// at most kProcessExitWaitMs, for it to end. True when such a process was found and a
// termination was issued.
[[nodiscard]] bool KillProcess(const char* exeName);

// True when SeDebugPrivilege is now enabled in the process token.
[[nodiscard]] bool EnableDebugPrivilege();

// Deletes the folder and everything in it, deepest first, by handle (base/FolderTree.h): a
// junction or symbolic link, inside the tree or swapped in while it is deleted, is removed as a
// link or left and never followed, so its target survives; with a link in a parent of `folder`
// nothing is touched. True when the folder could be listed (or, being itself a link, was handed
// to removal). `observer` sees each entry between listing and opening (tests).
[[nodiscard]] bool DeleteFolderTree(const char* folder, base::FolderTreeObserver* observer = nullptr);

// True when the folder no longer exists.
[[nodiscard]] bool FolderIsGone(const char* folder);

// Marks the service for deletion. True when it could be opened and the deletion was requested.
[[nodiscard]] bool DeleteServiceByName(const char* serviceName);

// The cleaner's flow: previous generation, then current, with its message boxes.
void Clean();

}  // namespace cleaner
