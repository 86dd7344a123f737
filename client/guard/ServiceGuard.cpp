// The check that the background service runs, after every scan that listed one drive: on the
// user's word the service executable is set up from the drive and started, but only the very
// executable built with this client.

#include "base/Win32Handles.h"
#include "client/drives/TextConversion.h"
#include "client/guard/FileDigest.h"
#include "client/guard/ServerDigest.h"
#include "client/reset/FileExists.h"
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"
#include "common/ProcessUtils.h"
#include "common/ProgramFolder.h"

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr const wchar_t* kServerProcessName = L"VelquoraSSDServer.exe";
constexpr const wchar_t* kServerPath = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe";
constexpr const wchar_t* kProgramFolder = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD";
constexpr const wchar_t* kCopySourceSuffix = L":\\windows\\*.*";
constexpr const wchar_t* kDriveServerSuffix = L":\\windows\\VelquoraSSDServer.exe";
constexpr DWORD kWaitBeforeLaunchMs = 1000;
constexpr std::size_t kShellPathChars = 520;
constexpr std::size_t kCommandLineChars = 260;
// FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR
constexpr FILEOP_FLAGS kCopyFlags = 0x250;

}  // namespace

VerifiedServerFile OpenVerifiedServerFile(const std::wstring& path) {
    VerifiedServerFile result;
    // Read sharing only: nobody writes, renames or deletes the file while it is held.
    result.file.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!result.file) {
        return result;
    }
    Sha256Digest digest{};
    if (HashFile(result.file.get(), digest) != ERROR_SUCCESS || DigestHex(digest) != kServerDigestHex) {
        result.file.reset();
        return result;
    }
    result.matches = true;
    return result;
}

bool CMainWnd::CopyServerFiles() {
    if (FileExists(kServerPath) && OpenVerifiedServerFile(kServerPath).matches) {
        return true;  // the right executable is there already
    }
    const std::size_t position = session_.cdromSeen == 1 ? 1 : 0;
    if (session_.records.size() <= position) {
        return false;
    }
    char letters[260] = {};
    const std::string& recordLetters = session_.records[position].letters;
    recordLetters.copy(letters, recordLetters.size() < sizeof letters - 1 ? recordLetters.size() : sizeof letters - 1);
    const std::wstring drive = ToWide(letters);
    // A drive whose service executable is not ours gives nothing: its files are not copied.
    if (!OpenVerifiedServerFile(drive + kDriveServerSuffix).matches) {
        return false;
    }
    // The copy goes into the protected folder, made with its rights when missing.
    if (!program_folder::SecureProgramFolder(kProgramFolder).ok()) {
        return false;
    }
    const std::wstring source = drive + kCopySourceSuffix;
    wchar_t from[kShellPathChars + 1] = {};
    wchar_t to[kShellPathChars + 1] = {};
    std::wcsncpy(from, source.c_str(), kShellPathChars - 1);
    std::wcsncpy(to, kProgramFolder, kShellPathChars - 1);
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_COPY;
    operation.pFrom = from;
    operation.pTo = to;
    operation.fFlags = kCopyFlags;
    return ::SHFileOperationW(&operation) == 0;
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
    (void)CopyServerFiles();  // the launch below is attempted either way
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
