#pragma once
// The suite's program folder under ProgramData and its rights.
//
// ProgramData lets ordinary users create files and folders, and what is created there inherits
// that. The service (LocalSystem) and the elevated client run from the program folder and load
// JMUsbDll.dll from it, so the folder and its parent get a protected DACL of their own: SYSTEM
// and Administrators full control, Users read and execute, no CREATOR OWNER; owner
// Administrators. A folder is created with that descriptor from the start; an existing one is
// opened (never through a link) and gets it applied.

#include <windows.h>

#include <string>

namespace program_folder {

inline constexpr const wchar_t* kProgramFolder = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD";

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

// How a descriptor reaches a folder. Tests record what would be applied; Wine keeps no file
// descriptors, so what is built and handed here is what can be checked there.
class FolderSecurityWriter {
public:
    virtual ~FolderSecurityWriter() = default;
    // Creates `folder` with `descriptor`; ERROR_ALREADY_EXISTS when something stands there.
    [[nodiscard]] virtual DWORD Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) = 0;
    // Applies the owner and the protected DACL of `descriptor` to the existing folder, which must
    // not be a link (ERROR_REPARSE_ATTRIBUTE_CONFLICT when it is one).
    [[nodiscard]] virtual DWORD Apply(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) = 0;
};

// The real one: CreateDirectory with the descriptor; for an existing folder a handle opened with
// FILE_FLAG_OPEN_REPARSE_POINT, checked not to be a link, then SetSecurityInfo on that handle.
class SystemFolderSecurityWriter final : public FolderSecurityWriter {
public:
    [[nodiscard]] DWORD Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) override;
    [[nodiscard]] DWORD Apply(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) override;
};

// Creates or secures `folder` and its parent (the vendor folder), parent first, each with the
// descriptor of kFolderSddl. Stops at the first step that fails.
FolderStatus SecureProgramFolder(const std::wstring& folder, FolderSecurityWriter& writer);
FolderStatus SecureProgramFolder(const std::wstring& folder = kProgramFolder);

// True when `programPath` (a program's full path) lies directly in kProgramFolder; compared
// without regard to letter case, as the file system does.
[[nodiscard]] bool IsInProgramFolder(const std::wstring& programPath);

}  // namespace program_folder
