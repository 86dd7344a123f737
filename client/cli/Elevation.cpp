/*
 * Reads the elevation flag from the process token and turns to a group check only when that query
 * fails; if the answer still can't be had, it is false.
 */
#include "client/cli/Elevation.h"

#include "base/Win32Handles.h"

#include <windows.h>

bool ProcessIsElevated() noexcept {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    base::UniqueHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD returned = 0;
    if (::GetTokenInformation(owned.get(), TokenElevation, &elevation, sizeof elevation, &returned)) {
        return elevation.TokenIsElevated != 0;
    }
    // No elevation in this system's tokens: membership of the group decides.
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof administrators;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) {
        return false;
    }
    BOOL member = FALSE;
    // With a null token the check covers the caller's own token, and a group that is present but
    // not enabled doesn't count as membership.
    return ::CheckTokenMembership(nullptr, administrators, &member) && member != FALSE;
}
