// The check that the background service runs, after every scan that listed one drive: on the
// user's word the suite is set up from the drive and the service started, but only files built
// with this client (and an accepted bridge library) ever reach the program folder.

#include "client/drives/TextConversion.h"
#include "client/guard/VerifiedCopy.h"
#include "client/guard/VerifiedServerFile.h"
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"
#include "common/ProcessUtils.h"
#include "common/ProgramFolder.h"

#include <cwchar>
#include <string>

namespace {

constexpr const wchar_t* kServerProcessName = L"VelquoraSSDServer.exe";
constexpr const wchar_t* kServerPath = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe";
constexpr const wchar_t* kProgramFolder = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD";
constexpr const wchar_t* kCopySourceSuffix = L":\\windows";
constexpr DWORD kWaitBeforeLaunchMs = 1000;
constexpr std::size_t kCommandLineChars = 260;

}  // namespace

SetupCopyResult CMainWnd::CopyServerFiles() {
    // Never into a folder somebody else made: one that is not ours is removed and made anew.
    const program_folder::FolderStatus folder = program_folder::SecureProgramFolder(kProgramFolder);
    if (!folder.ok()) {
        return {SetupCopyOutcome::Failed, folder.error, {}};
    }
    if (OpenVerifiedServerFile(kServerPath).matches) {
        return {};  // the right executable is there already
    }
    const std::size_t position = session_.cdromSeen == 1 ? 1 : 0;
    if (session_.records.size() <= position) {
        return {SetupCopyOutcome::Failed, ERROR_NOT_FOUND, {}};
    }
    char letters[260] = {};
    const std::string& recordLetters = session_.records[position].letters;
    recordLetters.copy(letters, recordLetters.size() < sizeof letters - 1 ? recordLetters.size() : sizeof letters - 1);
    return CopyVerifiedFiles(ToWide(letters) + kCopySourceSuffix, kProgramFolder, BuiltSetupCatalog());
}

void CMainWnd::CheckServer() {
    if (IsProcessRunning(kServerProcessName)) {
        return;
    }
    const std::wstring caption = GetLangText(L"MessageBoxPrompts");
    const std::wstring message = GetLangText(L"MessageBoxNoServer");
    if (::MessageBoxW(GetHWND(), message.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    const SetupCopyResult copy = CopyServerFiles();
    if (copy.outcome == SetupCopyOutcome::Unverified) {
        // The drive carries a file that is not ours: nothing of it is set up, nothing starts.
        const std::wstring refusal = GetLangText(L"MessageBoxSetupUnverified");
        (void)::MessageBoxW(GetHWND(), refusal.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    // Any other failure is silent: the launch below is attempted and the next scan asks again.
    ::Sleep(kWaitBeforeLaunchMs);
    // The file is checked and held until the process exists, so what runs is what was checked.
    const VerifiedServerFile server = OpenVerifiedServerFile(kServerPath);
    if (!server.matches) {
        return;  // missing, or not the executable built with this client: nothing starts
    }
    wchar_t commandLine[kCommandLineChars] = {};
    std::wcsncpy(commandLine, kServerPath, kCommandLineChars - 1);
    (void)LaunchAsUser(commandLine, false);  // a failed start is silent; the next scan asks again
}
