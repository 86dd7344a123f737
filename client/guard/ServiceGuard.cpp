#include "client/guard/ServiceGuard.h"

#include "client/drives/TextConversion.h"
#include "client/guard/VerifiedServerFile.h"
#include "client/text/LanguageFile.h"
#include "common/ProcessUtils.h"
#include "common/ProgramFolder.h"
#include "common/ProgramInstance.h"
#include "common/ServiceRegistration.h"

#include <cwchar>
#include <string>

namespace {

constexpr const wchar_t* kServerProcessName = L"VelquoraSSDServer.exe";
constexpr const wchar_t* kServerFileName = L"\\VelquoraSSDServer.exe";
constexpr const wchar_t* kCopySourceSuffix = L":\\windows";
constexpr DWORD kWaitBeforeLaunchMs = 1000;
constexpr std::size_t kCommandLineChars = 260;

// Empty when the system names no ProgramData folder: nothing is then copied or started.
std::wstring ServerPath() {
    const std::wstring& folder = program_folder::ProgramFolder();
    return folder.empty() ? std::wstring() : folder + kServerFileName;
}

}  // namespace

SetupCopyResult CopyServerFiles(const std::string& driveLetters, const audit::EventLog& log) {
    // Never into a folder somebody else made: one that is not ours is removed and made anew.
    const program_folder::FolderStatus folder = program_folder::SecureProgramFolder();
    if (!folder.ok()) {
        return {SetupCopyOutcome::FolderNotSecured, folder.error, {}};
    }
    if (OpenVerifiedServerFile(ServerPath()).matches) {
        return {};  // the right executable is there already
    }
    if (driveLetters.empty()) {
        return {SetupCopyOutcome::Failed, ERROR_NOT_FOUND, {}};  // no drive to set up from
    }
    // The letters stop at their first zero, as the SDK hands them.
    const std::wstring letters = ToWide(driveLetters);
    SetupCopyResult copy = CopyVerifiedFiles(letters + kCopySourceSuffix, program_folder::ProgramFolder(),
                                             BuiltSetupCatalog());
    if (copy.outcome == SetupCopyOutcome::Unverified) {
        // The name is the catalog's own, never one the drive made up.
        log.Write(audit::EventId::SetupFileRefused, letters.substr(0, 1) + L":", copy.file);
    }
    return copy;
}

bool StartServer() {
    // Started by hand, the server registers a LocalSystem service for its own folder: only one
    // that is ours as it stands.
    if (!program_folder::IsProgramFolderOurs()) {
        return false;
    }
    // The file is checked and held until the process exists, so what runs is what was checked.
    const std::wstring serverPath = ServerPath();
    const VerifiedServerFile server = OpenVerifiedServerFile(serverPath);
    if (!server.matches || serverPath.size() >= kCommandLineChars) {
        return false;  // missing, or not the executable built with this client: nothing starts
    }
    wchar_t commandLine[kCommandLineChars] = {};
    std::wcsncpy(commandLine, serverPath.c_str(), kCommandLineChars - 1);
    return LaunchAsUser(commandLine, false);
}

std::string ServiceGuard::SourceLetters(const DriveRecordList& records, int cdromSeen) {
    const std::size_t position = cdromSeen == 1 ? 1 : 0;
    return records.size() > position ? records[position].letters : std::string();
}

void ServiceGuard::Check(const DriveRecordList& records, int cdromSeen) const {
    // Only the program folder's server counts: a process of its name from anywhere else, or one
    // not elevated, is nobody's service.
    if (program_instance::IsInstanceRunning(kServerProcessName, ServerPath())) {
        return;
    }
    // The drive listed when the question is asked: the list may change while the box waits.
    const std::string letters = SourceLetters(records, cdromSeen);
    const std::wstring caption = GetLangText(L"MessageBoxPrompts");
    const std::wstring message = GetLangText(L"MessageBoxNoServer");
    if (::MessageBoxW(owner_, message.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    const SetupCopyResult copy = ::CopyServerFiles(letters);
    if (copy.outcome == SetupCopyOutcome::FolderNotSecured) {
        // Someone else's folder stands there, held open: nothing starts from it, and a registration
        // that would run as LocalSystem from it (or be pointed at it) is cut off until a set-up
        // succeeds. A registration that cannot be disabled is still never started from here.
        (void)service_registration::LeaveStoppedAndDisabled(service_registration::kServiceName,
                                                            service_registration::StopFirst::Yes);
        const std::wstring refusal = GetLangText(L"MessageBoxFolderNotSecured");
        (void)::MessageBoxW(owner_, refusal.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    if (copy.outcome == SetupCopyOutcome::Unverified) {
        // The drive carries a file that is not ours: nothing of it is set up, nothing starts.
        const std::wstring refusal = GetLangText(L"MessageBoxSetupUnverified");
        (void)::MessageBoxW(owner_, refusal.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    // Any other failure is silent: the launch below is attempted and the next scan asks again.
    ::Sleep(kWaitBeforeLaunchMs);
    (void)StartServer();  // a failed start is silent; the next scan asks again
}
