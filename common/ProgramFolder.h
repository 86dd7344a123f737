#pragma once
// The suite's program folder under the system's ProgramData folder and its rights.
//
// ProgramData lets ordinary users create files and folders, and what is created there inherits
// that. The service (LocalSystem) and the elevated client run from the program folder and load
// JMUsbDll.dll from it, so the folder and its parent (the vendor folder) get a protected DACL of
// their own: SYSTEM and Administrators full control, Users read and execute, no CREATOR OWNER;
// owner Administrators. A folder gets it when it is created, never afterwards: a folder found
// there that is not ours (base/FolderOwnership.h: made in advance by someone else, holding their
// files, links or rights) is never adopted but removed by handle and created anew, since setting
// new rights would keep what they planted and the handles they hold. One that is ours is kept
// with what it holds.

#include "base/FolderOwnership.h"

#include <windows.h>

#include <string>

namespace program_folder {

// The program folder below ProgramData: the vendor folder, then the suite's own.
inline constexpr const wchar_t* kProgramFolderBelowRoot = L"Halvenmoor\\VelquoraSSD";

// <programData>\Halvenmoor\VelquoraSSD; empty for an empty `programData`.
[[nodiscard]] std::wstring ProgramFolderUnder(const std::wstring& programData);

// The program folder under the system's ProgramData folder (common/SystemProgramData.h); empty
// when the system names no usable one, which every check below refuses.
[[nodiscard]] const std::wstring& ProgramFolder();

// Owner Administrators; protected, auto-inherited DACL; entries inherited by files and folders.
// 0x1200a9 = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
inline constexpr const wchar_t* kFolderSddl =
    L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// A status that carries the Win32 error of the step that failed.
struct [[nodiscard]] FolderStatus {
    DWORD error = ERROR_SUCCESS;
    std::wstring folder;  // the folder the failed step worked on
    [[nodiscard]] bool ok() const noexcept { return error == ERROR_SUCCESS; }
};

// How a folder is created with its descriptor. Tests record what would be created; Wine keeps no
// file descriptors, so what is built and handed here is what can be checked there.
class FolderSecurityWriter {
public:
    virtual ~FolderSecurityWriter() = default;
    // Creates `folder` with `descriptor`; ERROR_ALREADY_EXISTS when something stands there.
    [[nodiscard]] virtual DWORD Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) = 0;
};

// The real one: CreateDirectory with the descriptor.
class SystemFolderSecurityWriter final : public FolderSecurityWriter {
public:
    [[nodiscard]] DWORD Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) override;
};

// `folder` is <root>\<vendor folder>\<program folder>. The root (ProgramData) must not let anyone
// but SYSTEM, Administrators or TrustedInstaller rename or delete what is in it, nor change its
// rights (base::CheckRootRights); nothing is made in one that does. Then, for the vendor folder,
// then the program folder: one that is ours is kept; a missing one is created
// with kFolderSddl; one that is not ours is removed by handle (base/FolderTree.h) and created
// anew. The vendor folder is judged alone (what else it holds is nobody's program), the program
// folder with everything in it. Stops at the first step that fails, also when a folder that is
// not ours cannot be removed whole (its error), or when something not ours stands there again
// right after (ERROR_ALREADY_EXISTS). Owners and rights are read through `reader`.
FolderStatus SecureProgramFolder(const std::wstring& folder, FolderSecurityWriter& writer,
                                 base::SecurityReader& reader);
FolderStatus SecureProgramFolder(const std::wstring& folder, FolderSecurityWriter& writer);
FolderStatus SecureProgramFolder(const std::wstring& folder);
FolderStatus SecureProgramFolder();

// The check alone, changing nothing: the root's rights as above, then the vendor folder (alone)
// and the program folder (with everything in it) exist and are ours. The verdict names the entry that decided otherwise.
// A look that found the tree changing under it (an entry listed and gone before it was opened,
// as while a set-up replaces a file) is taken again, a few times, before it counts as unreadable:
// a passing change must not cut the service off for good. Owners and rights are never retried.
[[nodiscard]] base::FolderOwnership CheckProgramFolder(const std::wstring& folder, base::SecurityReader& reader);
[[nodiscard]] bool IsProgramFolderOurs(const std::wstring& folder, base::SecurityReader& reader);
[[nodiscard]] bool IsProgramFolderOurs(const std::wstring& folder);
[[nodiscard]] bool IsProgramFolderOurs();

// True when `programPath` (a program's full path) lies directly in ProgramFolder(); compared
// without regard to letter case, as the file system does.
[[nodiscard]] bool IsInProgramFolder(const std::wstring& programPath);

}  // namespace program_folder
