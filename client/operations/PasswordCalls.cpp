/*
 * Turns the SDK's zero-or-nonzero password calls into results a caller can act on. Unlock and
 * change return success plus an error code, which IsPasswordRefusal can sort. Set and remove must
 * also restart the chip, so they have a third result between refused and done.
 */
#include "client/operations/PasswordCalls.h"

#include "client/operations/ChipRestart.h"

namespace {

// The SDK takes non-constant buffers: each call gets copies of its own.
DriveManager::PathBuffer PathCopy(const DriveTarget& drive) { return drive.path; }

}  // namespace

// Meaningful only after a failed call, since success also gives ERROR_SUCCESS. Zero counts because
// unlock and change clear the last error first: a login failing without detail gives 0, so true;
// ERROR_ACCESS_DENIED gives false.
bool IsPasswordRefusal(DWORD error) noexcept {
    return error == ERROR_SUCCESS || error == ERROR_WRONG_PASSWORD || error == ERROR_INVALID_PASSWORD;
}

bool UnlockDrive(const sdk::EntryTable& entries, const DriveTarget& drive, const PasswordField& password,
                 DWORD& error) {
    DriveManager::PathBuffer path = PathCopy(drive);
    PasswordField field = password;
    ::SetLastError(ERROR_SUCCESS);
    const bool opened = entries.AP_Login(path.bytes, field.bytes) != 0;
    error = opened ? ERROR_SUCCESS : ::GetLastError();
    return opened;
}

// RestartFailed comes after the SDK accepted the password, so it is no refusal.
RestartingCall SetDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive, const PasswordField& password) {
    DriveManager::PathBuffer path = PathCopy(drive);
    PasswordField field = password;
    if (entries.AP_SetPwd(path.bytes, field.bytes) == 0) {
        return RestartingCall::Refused;
    }
    // The drive detaches and attaches again, locked.
    return RestartChip(entries, drive.path) ? RestartingCall::Restarted : RestartingCall::RestartFailed;
}

RestartingCall RemoveDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive) {
    DriveManager::PathBuffer path = PathCopy(drive);
    if (entries.AP_EraseSecurityInfoSafeMode(path.bytes) == 0) {
        return RestartingCall::Refused;
    }
    // The same drive restarts, open now.
    return RestartChip(entries, drive.path) ? RestartingCall::Restarted : RestartingCall::RestartFailed;
}

bool ChangeDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive, const PasswordChangeBlock& block,
                         DWORD& error) {
    DriveManager::PathBuffer path = PathCopy(drive);
    PasswordChangeBlock copy;
    copy.current = block.current;
    copy.replacement = block.replacement;
    ::SetLastError(ERROR_SUCCESS);
    // Both passwords travel behind one pointer, so the layout of PasswordChangeBlock is part of
    // this call.
    const bool changed = entries.AP_ChangePwd(path.bytes, reinterpret_cast<const char*>(&copy)) != 0;
    error = changed ? ERROR_SUCCESS : ::GetLastError();
    return changed;
}
