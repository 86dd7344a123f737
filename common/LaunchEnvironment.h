#pragma once
// The environment of a program the service starts for the user at the console.
//
// The client is started on the user's elevated token, and a block built from the user's profile
// (CreateEnvironmentBlock) takes in HKCU\Environment, which every non-elevated program of the
// user may write: TEMP, windir or a variable some later code reads would lead the elevated
// client past the consent prompt. So the block is made from the system's folders and from the
// folders of the token's profile alone, each derived from the profile folder that the system
// keeps for the token's account, never from the user's own variables.

#include <string>
#include <vector>

// What a per-user program needs of the token's profile.
struct ProfileFolders {
    std::wstring profile;   // the account's profile folder ("C:\Users\name")
    std::wstring allUsers;  // the machine's shared program data ("C:\ProgramData")
};

// The variables that say which display and which language the session's programs use where the
// window system takes them from the environment (under Wine: DISPLAY, LANG and the like; Windows
// itself defines none of them). They are passed on from the service's own environment, which the
// system made, never from the user's.
inline constexpr const wchar_t* kSessionVariables[] = {L"DISPLAY",  L"WAYLAND_DISPLAY", L"XAUTHORITY",
                                                       L"LANG",     L"LANGUAGE",        L"LC_ALL",
                                                       L"LC_CTYPE", L"LC_MESSAGES"};

// The block (name=value texts sorted without regard to case, ended by an empty text):
// ALLUSERSPROFILE, APPDATA, LOCALAPPDATA, PATH, ProgramData, SystemDrive, SystemRoot, TEMP,
// TMP, USERPROFILE and windir, then the `session` entries ("NAME=value", each a variable of
// kSessionVariables). Empty when a folder is not a full path with a drive.
[[nodiscard]] std::wstring ConsoleUserEnvironmentBlock(const std::wstring& windowsFolder,
                                                       const std::wstring& systemFolder,
                                                       const ProfileFolders& profile,
                                                       const std::vector<std::wstring>& session = {});
