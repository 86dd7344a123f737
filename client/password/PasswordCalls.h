#pragma once
// The password operations on one drive, apart from any window: each takes the SDK's entry table,
// its own copy of the drive's path and its own password buffers, and may run on any thread.

#include "client/drives/DriveTarget.h"
#include "common/PasswordField.h"
#include "common/SdkBinding.h"

// AP_Login: true when the drive took the password and is open now.
[[nodiscard]] bool UnlockDrive(const sdk::EntryTable& entries, const DriveTarget& drive, const PasswordField& password);

// AP_SetPwd, then (when it succeeded) JMChipRstEx: the drive restarts with the password in
// force. True when the password was set.
[[nodiscard]] bool SetDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive,
                                    const PasswordField& password);

// AP_EraseSecurityInfoSafeMode on an open drive, then (when it succeeded) JMChipRstEx. True when
// the password was removed.
[[nodiscard]] bool RemoveDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive);

// AP_ChangePwd with the current and the new password; no chip reset follows. True when changed.
[[nodiscard]] bool ChangeDrivePassword(const sdk::EntryTable& entries, const DriveTarget& drive,
                                       const PasswordChangeBlock& block);
