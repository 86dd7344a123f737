#include "common/LaunchEnvironment.h"

namespace {

bool IsFullPath(const std::wstring& path) {
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\' && path.find(L'\0') == std::wstring::npos;
}

}  // namespace

std::wstring ConsoleUserEnvironmentBlock(const std::wstring& windowsFolder, const std::wstring& systemFolder,
                                         const ProfileFolders& profile) {
    for (const std::wstring* folder : {&windowsFolder, &systemFolder, &profile.profile, &profile.allUsers}) {
        if (!IsFullPath(*folder)) {
            return {};
        }
    }
    // The layout of a profile since Windows Vista.
    const std::wstring local = profile.profile + L"\\AppData\\Local";
    const std::wstring temporary = local + L"\\Temp";
    // In the order the block wants: by name, without regard to case.
    const std::wstring entries[] = {
        L"ALLUSERSPROFILE=" + profile.allUsers,
        L"APPDATA=" + profile.profile + L"\\AppData\\Roaming",
        L"LOCALAPPDATA=" + local,
        L"PATH=" + systemFolder + L";" + windowsFolder,
        L"ProgramData=" + profile.allUsers,
        L"SystemDrive=" + windowsFolder.substr(0, 2),
        L"SystemRoot=" + windowsFolder,
        L"TEMP=" + temporary,
        L"TMP=" + temporary,
        L"USERPROFILE=" + profile.profile,
        L"windir=" + windowsFolder,
    };
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}
