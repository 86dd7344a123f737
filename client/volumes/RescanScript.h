#pragma once
// The volume rescan's script: "rescan\r\n" (8 bytes, no byte-order mark) in a folder of its own
// under the system's temporary folder (<Windows>\Temp), never in the user's.
//
// The partition tool runs with administrator rights and reads the script by its path, while
// ordinary users may create files and folders in the system's temporary folder and choose the
// user's one freely. So the folder is made for the one run, under a name nobody can guess, with
// a descriptor given at creation that lets only SYSTEM and Administrators in (owner
// Administrators, protected DACL: nothing inherited from the temporary folder); its creation
// fails when something already stands there, so nothing made in advance is adopted. The script
// is written and closed before the tool starts: the tool may open it with any share mode. The
// script and its folder are deleted when the object ends.

#include <windows.h>

#include <string>

inline constexpr const wchar_t* kRescanFolderSddl = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
inline constexpr char kRescanCommands[] = "rescan\r\n";
inline constexpr const wchar_t* kRescanFolderPrefix = L"jms";
inline constexpr const wchar_t* kRescanScriptName = L"jmpart.txt";
// Fresh names tried when one is taken.
inline constexpr int kRescanFolderAttempts = 4;

// How the folder is created: CreateDirectoryW's form. A seam for tests: Wine keeps no file
// descriptors, so the descriptor handed here is what can be checked there.
using FolderMaker = BOOL(WINAPI*)(LPCWSTR folder, LPSECURITY_ATTRIBUTES attributes);

class RescanScript {
public:
    explicit RescanScript(FolderMaker makeFolder = &::CreateDirectoryW) noexcept : makeFolder_(makeFolder) {}
    ~RescanScript();
    RescanScript(const RescanScript&) = delete;
    RescanScript& operator=(const RescanScript&) = delete;

    // Makes the folder in `parent` (a folder path without a trailing backslash) and writes the
    // script into it. ERROR_SUCCESS, or the error of the step that failed (ERROR_ALREADY_EXISTS
    // when every name tried was taken); what was made by then is deleted with the object.
    [[nodiscard]] DWORD Write(const std::wstring& parent);

    // The script's full path and its folder; empty until made.
    [[nodiscard]] const std::wstring& path() const noexcept { return path_; }
    [[nodiscard]] const std::wstring& folder() const noexcept { return folder_; }

private:
    FolderMaker makeFolder_;
    std::wstring folder_;
    std::wstring path_;
};
