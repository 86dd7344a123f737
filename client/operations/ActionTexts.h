#pragma once
// The language file's words for what an action could not do: the same for the window and the
// command-line tool.

#include "client/operations/DriveOperations.h"

// The key of the text that says the action failed, or that the drive refused it
// ("TIPS_Alert_Unlock_Fail", ...); Forget has none and answers null.
[[nodiscard]] const wchar_t* FailureTextKey(DriveAction action) noexcept;
