#pragma once
// What a refused or failed lock says, in the user's language: the window shows it in a box, the
// console tool prints it.

#include "client/operations/DriveLock.h"

#include <string>

// Empty for a lock that succeeded (the drive's return shows its state).
[[nodiscard]] std::wstring LockResultText(const DriveLockResult& result);
