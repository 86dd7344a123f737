#include "cleaner/Cleaner.h"

#include "base/Win32Handles.h"
#include "cleaner/CleanerTexts.h"
#include "common/ChineseMessageBox.h"
#include "common/EventSource.h"
#include "common/ProcessUtils.h"
#include "common/SystemProgramData.h"
#include "common/TrustedPasswordsLocation.h"

#include <tlhelp32.h>

#include <cstring>
#include <string>

namespace cleaner {

namespace {

// Terminate, plus SYNCHRONIZE so that the end of the process can be awaited.
constexpr DWORD kKillAccess = PROCESS_TERMINATE | PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION | PROCESS_VM_WRITE |
                              PROCESS_QUERY_INFORMATION | SYNCHRONIZE;

void ShowUninstallFailed() {
    (void)ShowChineseMessageBox(cleaner_texts::kUninstallFailed, cleaner_texts::kUninstallFailedCaption, MB_OK);
}

void ShowFolderResult(bool folderGone) {
    if (folderGone) {
        (void)ShowChineseMessageBox(cleaner_texts::kCleanSucceeded, cleaner_texts::kNoticeCaption, MB_ICONINFORMATION);
    } else {
        (void)ShowChineseMessageBox(cleaner_texts::kCleanFailed, cleaner_texts::kNoticeCaption, MB_ICONERROR);
    }
}

}  // namespace

bool KillProcess(const char* exeName) {
    base::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return false;
    }
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry)) {
        if (std::strcmp(entry.szExeFile, exeName) != 0) {
            continue;
        }
        (void)EnableDebugPrivilege();  // without it an administrator can still end most processes
        base::UniqueHandle process(::OpenProcess(kKillAccess, FALSE, entry.th32ProcessID));
        if (!process) {
            return false;
        }
        (void)::TerminateProcess(process.get(), 0);
        // A process that is still ending holds its executable: its folder could not go yet.
        (void)::WaitForSingleObject(process.get(), kProcessExitWaitMs);
        return true;
    }
    return false;
}

bool EnableDebugPrivilege() {
    base::UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put())) {
        return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    if (!::LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
        return false;
    }
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    (void)::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges succeeds with ERROR_NOT_ALL_ASSIGNED for a privilege not held.
    return ::GetLastError() == ERROR_SUCCESS;
}

bool DeleteFolderTree(const char* folder, base::FolderTreeObserver* observer) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, folder, -1, nullptr, 0);
    if (length <= 1) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, folder, -1, wide.data(), length) != length) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(length - 1));
    base::FolderTreeOptions options;
    options.removeTopFolder = true;
    options.clearReadOnly = false;  // read-only files stay, and with them their folders
    options.observer = observer;
    return base::RemoveFolderTree(wide, options).reached();
}

bool FolderIsGone(const char* folder) {
    if (::GetFileAttributesA(folder) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool DeleteServiceByName(const char* serviceName) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) {
        return false;
    }
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), serviceName, SERVICE_ALL_ACCESS));
    if (!service) {
        return false;
    }
    (void)::DeleteService(service.get());  // removed once stopped and no handle is open
    return true;
}

std::string ProgramFolderOf(const Generation& generation, const std::string& programData) {
    return programData.empty() ? std::string() : programData + "\\" + generation.folderBelowProgramData;
}

std::string ProgramFolderOf(const Generation& generation) {
    return ProgramFolderOf(generation, program_folder::AnsiPath(program_folder::ProgramDataFolder()));
}

namespace {

// The folder goes when it can be named; a system without a usable ProgramData folder has none of
// ours to remove.
bool DeleteProgramFolder(const std::string& folder) { return !folder.empty() && DeleteFolderTree(folder.c_str()); }

void RemoveGenerations() {
    // No drive call is made, so the bridge library is not loaded at all: the cleaner may run
    // from a drive whose folder holds a library of anyone's making.
    if (IsProcessRunning(kPreviousGeneration.processName) && KillProcess(kPreviousGeneration.processName)) {
        if (!DeleteServiceByName(kPreviousGeneration.serviceName)) {
            ShowUninstallFailed();
            return;
        }
        const std::string previousFolder = ProgramFolderOf(kPreviousGeneration);
        if (DeleteProgramFolder(previousFolder)) {
            const bool gone = FolderIsGone(previousFolder.c_str());
            // A failure is told at once; a success is told by the current generation's removal
            // when that server still runs.
            if (!gone || !IsProcessRunning(kCurrentGeneration.processName)) {
                ShowFolderResult(gone);
            }
        }
    }

    if (KillProcess(kCurrentGeneration.processName)) {
        if (!DeleteServiceByName(kCurrentGeneration.serviceName)) {
            ShowUninstallFailed();
            return;
        }
        const std::string currentFolder = ProgramFolderOf(kCurrentGeneration);
        if (DeleteProgramFolder(currentFolder)) {
            ShowFolderResult(FolderIsGone(currentFolder.c_str()));
        }
    }
}

}  // namespace

void Clean() {
    RemoveGenerations();
    // The drives trusted on this computer go with the suite: the sealed copies under the hive of
    // the account the cleaner runs as. Copies in other accounts' hives stay (they open only for
    // their own account, and only with the client), though none opens without the secrets,
    // which go too.
    (void)trust::DeleteProductKey(HKEY_CURRENT_USER);
    (void)trust::DeleteStoreSecrets();
    // The events' source names the program folder's server for their texts: it goes with the
    // suite (the events written stay in the log). A failure leaves a source whose texts are not
    // found, nothing worse.
    (void)event_source::Remove();
}

}  // namespace cleaner
