// Started by the launch tests. Writes how it was started into "process_probe.marker" beside
// itself: its session, its current folder, the desktop it was given and the value of the
// variable VELQUORA_LAUNCHER_ONLY ("-" when its environment lacks it). Takes no arguments.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    wchar_t modulePath[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
    std::wstring markerPath(modulePath);
    markerPath = markerPath.substr(0, markerPath.find_last_of(L'\\') + 1) + L"process_probe.marker";

    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    char currentFolder[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, currentFolder);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoA(&startup);

    char launcherOnly[64] = {};
    if (::GetEnvironmentVariableA("VELQUORA_LAUNCHER_ONLY", launcherOnly, sizeof launcherOnly) == 0) {
        launcherOnly[0] = '-';
    }

    std::string text = std::to_string(session) + "\n" + currentFolder + "\n" +
                       (startup.lpDesktop != nullptr ? startup.lpDesktop : "") + "\n" + launcherOnly + "\n";
    // Written under another name first, so a reader never sees half a file.
    std::wstring partialPath = markerPath + L".partial";
    FILE* file = _wfopen(partialPath.c_str(), L"wb");
    if (file == nullptr) {
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return ::MoveFileExW(partialPath.c_str(), markerPath.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
