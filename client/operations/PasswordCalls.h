#pragma once
// The password operations on one drive, apart from any window: each takes the SDK's entry table,
// its own copy of the drive's path and its own password buffers, and may run on any thread.

#include "client/drives/DriveTarget.h"
#include "common/PasswordField.h"
#include "common/SdkBinding.h"

// What the bridge library said beside a refusal: the thread's last error, cleared before the
// call. A library that tells nothing leaves ERROR_SUCCESS; one that refuses the password may say
// ERROR_WRONG_PASSWORD or ERROR_INVALID_PASSWORD. Any other code is a call that failed (the drive
// did not answer, it went away), which is no refusal of the password.
[[nodiscard]] bool IsPasswordRefusal(DWORD error) noexcept;

// AP_Login: true when the drive took the password and is open now; `error` is the library's
// detail when it did not.
[[nodiscard]] bool UnlockDrive(const sdk::EntryTable& entries, const DriveTarget& drive, const PasswordField& password,
                               DWORD& error);

// What a call that restarts the chip afterwards did.
enum class RestartingCall {
    Refused,        // the drive did not take the call: nothing changed
    Restarted,      // done, and the chip restarted
    RestartFailed,  // done, but the chip did not take the restart
};

// AP_SetPwd, then (when it succeeded) JMChipRstEx: the drive restarts with the password in force.
[[nodiscard]] RestartingCall SetDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive,
                                              const PasswordField& password);

// AP_EraseSecurityInfoSafeMode on an open drive, then (when it succeeded) JMChipRstEx.
[[nodiscard]] RestartingCall RemoveDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive);

// AP_ChangePwd with the current and the new password; no chip reset follows. True when changed;
// `error` is the library's detail when not.
[[nodiscard]] bool ChangeDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive,
                                       const PasswordChangeBlock& block, DWORD& error);
