// The system's partition tool, run once to rescan the disks after a drive was unlocked, so that
// its volume appears at once.

#include "base/ScopeExit.h"
#include "base/Win32Handles.h"
#include "client/reset/FileExists.h"
#include "client/reset/RescanScript.h"
#include "common/DriveManager.h"

#include <shellapi.h>
#include <windows.h>

#include <string>

namespace {

constexpr char kRescanScript[] = "rescan\r\n";
constexpr const wchar_t* kScriptPrefix = L"jms";
constexpr const wchar_t* kFallbackScriptName = L"jmpart.txt";

}  // namespace

std::wstring RescanScriptName(const std::wstring& temporaryFolder, UniqueNameMaker makeName) {
    wchar_t uniqueName[MAX_PATH] = {};
    if (makeName(temporaryFolder.c_str(), kScriptPrefix, 0, uniqueName) != 0) {
        return uniqueName;
    }
    return temporaryFolder + kFallbackScriptName;
}

int DriveManager::RescanVolumes() {
    wchar_t systemFolder[MAX_PATH] = {};
    const UINT systemLength = ::GetSystemDirectoryW(systemFolder, MAX_PATH);
    if (systemLength == 0 || systemLength >= MAX_PATH) {
        return 0;
    }
    const std::wstring system(systemFolder, systemLength);
    const std::wstring partitionTool = system + L"\\diskpart.exe";
    if (!FileExists(partitionTool.c_str())) {
        return 0;
    }

    wchar_t temporaryFolder[MAX_PATH] = {};
    const DWORD temporaryLength = ::GetTempPathW(MAX_PATH, temporaryFolder);
    if (temporaryLength == 0 || temporaryLength >= MAX_PATH) {
        return 0;
    }
    const std::wstring scriptName = RescanScriptName(std::wstring(temporaryFolder, temporaryLength));

    // The script stays open, readable by others but writable by nobody, until the tool that runs
    // elevated has ended: no other program of the user can change what it does.
    base::UniqueFileHandle script(::CreateFileW(scriptName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!script) {
        return 0;
    }
    base::ScopeExit deleteScript([&] {
        script.reset();
        ::DeleteFileW(scriptName.c_str());
    });
    DWORD written = 0;
    if (!::WriteFile(script.get(), kRescanScript, sizeof kRescanScript - 1, &written, nullptr) ||
        written != sizeof kRescanScript - 1) {
        return 0;
    }
    (void)::FlushFileBuffers(script.get());  // the tool reads what is on the disk

    // Both programs by their full system paths: an elevated start never takes a "cmd.exe" or a
    // "diskpart.exe" from the current or the program's folder. The outer quotes keep cmd's own
    // quote handling from eating the inner ones.
    const std::wstring commandProcessor = system + L"\\cmd.exe";
    std::wstring parameters = L"/c \"\"" + partitionTool + L"\" /s \"" + scriptName + L"\" > nul\"";

    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS;
    start.lpFile = commandProcessor.c_str();
    start.lpParameters = parameters.c_str();
    start.nShow = SW_HIDE;
    base::UniqueHandle process;
    {
        base::CriticalSectionLock lock(rescanLock);
        if (!::ShellExecuteExW(&start) || start.hProcess == nullptr) {
            return 0;
        }
        process.reset(start.hProcess);
        ::WaitForSingleObject(process.get(), INFINITE);
    }
    DWORD exitCode = 0;
    (void)::GetExitCodeProcess(process.get(), &exitCode);  // one rescan is enough, whatever it said
    return 1;
}
