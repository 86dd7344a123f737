#pragma once
// Why a command ended as it did, as one stable word in the JSON form ("reason"): what a script
// branches on beside the exit code, the same in every language. Each exit code has a word of its
// own for when nothing more precise is known (ToolReason::ByCode).

#include "client/cli/ToolExit.h"

enum class ToolReason {
    ByCode,  // the exit code's own word: see DefaultReason
    None,    // plain success: null
    // usage
    Usage,
    NoCommand,
    UnknownCommand,
    UnknownOption,
    MissingValue,
    ExtraArgument,
    PasswordOnCommandLine,
    SeveralDrives,
    NoConsole,
    // no-such-drive
    NoSuchDrive,
    NoDrive,
    Unplugged,
    // wrong-password
    WrongPassword,
    StoredCopyRefused,
    // drive-in-use
    InUse,
    LockObjectForeign,
    VolumeInUse,
    // refused
    Refused,
    NotLocked,
    NotUnlocked,
    HasPassword,
    SameKeyTwice,
    Policy,        // the organisation's policies decided it
    PasswordRule,  // the password breaks a rule of new passwords
    PasswordEmpty,
    PasswordsDiffer,
    ConfirmationMissing,
    ConfirmationMismatch,
    NoStoredCopy,
    StoredCopyUnreadable,
    TypedUnlockDue,
    LockedHere,
    OtherAccount,
    // failure
    Failure,
    StateUnknown,
    DriveFailed,
    RestartFailed,
    ResetUnfinished,
    NoLibrary,
    InputUnreadable,
    // not-elevated
    NotElevated,
    // success, though nothing was done
    AlreadyUnlocked,
    AlreadyLocked,
    NothingToForget,
};

// The word of `reason` ("wrongPassword", "notLocked", ...); null for ToolReason::None.
// ToolReason::ByCode must be resolved with DefaultReason first.
[[nodiscard]] const char* ReasonName(ToolReason reason) noexcept;

// The exit code's own reason: None for success, "usage", "noSuchDrive", "wrongPassword",
// "inUse", "refused", "failure", "notElevated".
[[nodiscard]] ToolReason DefaultReason(ToolExit code) noexcept;
