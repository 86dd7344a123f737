/*
 * Composes an environment block from two system folders, two profile folders and a filtered list
 * of session entries, checking the folders first and sorting by name before
 * base::JoinEnvironmentBlock joins the result.
 */
#include "common/LaunchEnvironment.h"

#include "base/EnvironmentBlock.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace {

bool IsFullPath(const std::wstring& path) {
    // A NUL inside would end an entry early in the finished block, so it is refused along with
    // relative and UNC paths: "C:\Windows" passes, "C:" and "\\host\share" do not.
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\' && path.find(L'\0') == std::wstring::npos;
}

// "NAME=value" for a name of kSessionVariables, without a NUL inside.
bool IsSessionEntry(const std::wstring& entry) {
    const std::size_t equals = entry.find(L'=');
    if (equals == std::wstring::npos || entry.find(L'\0') != std::wstring::npos) {
        return false;
    }
    const std::wstring name = entry.substr(0, equals);
    // The whole name has to match: "LANG=de" passes, "LANGS=de" is dropped.
    return std::any_of(std::begin(kSessionVariables), std::end(kSessionVariables),
                       [&name](const wchar_t* variable) { return ::_wcsicmp(name.c_str(), variable) == 0; });
}

}  // namespace

std::wstring ConsoleUserEnvironmentBlock(const std::wstring& windowsFolder, const std::wstring& systemFolder,
                                         const ProfileFolders& profile, const std::vector<std::wstring>& session) {
    // One unusable folder, an empty one included, voids the whole block. The check also guarantees
    // the two characters SystemDrive takes below, "C:" out of "C:\Windows".
    for (const std::wstring* folder : {&windowsFolder, &systemFolder, &profile.profile, &profile.allUsers}) {
        if (!IsFullPath(*folder)) {
            return {};
        }
    }
    // The layout of a profile since Windows Vista.
    const std::wstring local = profile.profile + L"\\AppData\\Local";
    const std::wstring temporary = local + L"\\Temp";
    // In the order the block wants: by name, without regard to case.
    std::vector<std::wstring> entries = {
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
    for (const std::wstring& entry : session) {
        if (IsSessionEntry(entry)) {
            entries.push_back(entry);
        }
    }
    // Session entries were appended at the end, but DISPLAY belongs between APPDATA and
    // LOCALAPPDATA. Only names are compared, so values cannot affect the order and LANG precedes
    // LANGUAGE.
    std::sort(entries.begin(), entries.end(), [](const std::wstring& left, const std::wstring& right) {
        return ::_wcsicmp(left.substr(0, left.find(L'=')).c_str(), right.substr(0, right.find(L'=')).c_str()) < 0;
    });
    return base::JoinEnvironmentBlock(entries);
}
