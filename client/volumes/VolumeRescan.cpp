// The system's partition tool, run once to rescan the disks after a drive was unlocked, so that
// its volume appears at once.

#include "client/volumes/VolumeRescan.h"

#include "client/volumes/FileExists.h"
#include "client/volumes/SystemToolProcess.h"

#include <string>

int RescanVolumesWithin(base::CriticalSection& lock, DWORD limitMs, FolderMaker makeFolder) {
    // Both folders from the system, never from the environment.
    wchar_t systemBuffer[MAX_PATH] = {};
    const UINT systemLength = ::GetSystemDirectoryW(systemBuffer, MAX_PATH);
    wchar_t windowsBuffer[MAX_PATH] = {};
    const UINT windowsLength = ::GetSystemWindowsDirectoryW(windowsBuffer, MAX_PATH);
    if (systemLength == 0 || systemLength >= MAX_PATH || windowsLength == 0 || windowsLength >= MAX_PATH) {
        return 0;
    }
    const std::wstring systemFolder(systemBuffer, systemLength);
    const std::wstring windowsFolder(windowsBuffer, windowsLength);
    const std::wstring partitionTool = systemFolder + L"\\diskpart.exe";
    if (!FileExists(partitionTool.c_str())) {
        return 0;
    }

    RescanScript script(makeFolder);
    if (script.Write(windowsFolder + L"\\Temp") != ERROR_SUCCESS) {
        return 0;
    }
    const system_tool::ToolRun run = [&] {
        base::CriticalSectionLock hold(lock);
        return system_tool::RunSystemTool(partitionTool, {L"/s", script.path()}, windowsFolder, systemFolder, limitMs);
    }();
    // One rescan is enough, whatever it answered or when it was ended at the limit.
    return run.started() ? 1 : 0;
}

int RescanVolumes() {
    // One rescan at a time in the process, whichever thread asks.
    static base::CriticalSection lock{1024};
    return RescanVolumesWithin(lock, kRescanToolLimitMs);
}
