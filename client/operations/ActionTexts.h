#pragma once
// The language file's words for what an action could not do: the same for the window and the
// command-line tool.

#include "client/operations/DriveOperations.h"

// The key of the text that says the action failed, or that the drive refused it
// ("TIPS_Alert_Unlock_Fail", ...); Forget has none and answers null.
[[nodiscard]] const wchar_t* FailureTextKey(DriveAction action) noexcept;

// The key of the text for an action that ended with `result` (WrongPassword, Failed,
// ResetUnfinished): an unlock the drive failed is not a wrong password.
[[nodiscard]] const wchar_t* OutcomeFailureKey(DriveAction action, OperationResult result) noexcept;
