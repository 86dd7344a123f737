#pragma once
// The tool's exit codes: what a script acts on. Their names are the same in every language and
// are what the JSON form reports as "result".

enum class ToolExit : int {
    Success = 0,
    Usage = 1,          // the command line is not understood, or names no single drive
    NoSuchDrive = 2,    // no drive attached, or none of that letter or identity key
    WrongPassword = 3,  // the drive refused the password (or the current one, to change it)
    DriveInUse = 4,     // the drive's volumes are in use and could not be taken
    Refused = 5,        // not done: the drive's state or the password does not allow it
    Failure = 6,        // the drive or the system failed the operation
    NotElevated = 7,    // the tool runs without administrator rights
};

// "success", "usage", "no-such-drive", "wrong-password", "drive-in-use", "refused", "failure",
// "not-elevated".
[[nodiscard]] const char* ExitName(ToolExit code) noexcept;

inline constexpr ToolExit kAllExitCodes[] = {ToolExit::Success,    ToolExit::Usage,   ToolExit::NoSuchDrive,
                                             ToolExit::WrongPassword, ToolExit::DriveInUse, ToolExit::Refused,
                                             ToolExit::Failure,    ToolExit::NotElevated};
