#pragma once
// The client's one DriveManager: created by the first main window, released at process exit.

#include "common/DriveManager.h"

// The process-wide manager, created on first use (which binds the drive-bridge SDK).
[[nodiscard]] DriveManager* AcquireProcessDriveManager();

// Whether a manager exists; true from the first main window until process exit.
[[nodiscard]] bool ProcessDriveManagerExists() noexcept;

// Releases the manager (and with it the SDK); the jobs that used it ended with their window.
// Start-up calls it once the window's loop has ended; a later Acquire would create a new one.
void ReleaseProcessDriveManager() noexcept;
