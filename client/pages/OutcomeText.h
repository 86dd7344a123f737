#pragma once
// What the window tells a person about an action that did not simply succeed, in the language
// of the window: one place for every page.

#include "client/operations/DriveOperations.h"

#include <string>

// The message for `outcome`; empty for Done and for the sealed unlock's own outcomes, which
// the unlock page shows as a notice instead.
[[nodiscard]] std::wstring OutcomeText(DriveAction action, const OperationOutcome& outcome);
