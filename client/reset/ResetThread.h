#pragma once
// The reset worker: erases the drive's security information, restarts its chip, waits for the
// same drive to come back and gives it a new partition and exFAT volume.

#include <windows.h>

// Started with the drive manager as its argument once the window has written the worker block
// (resetDrive, workerWindow, resetBusy = 1). Sends WM_RESET_DONE or posts WM_RESET_FAIL to
// workerWindow after clearing resetBusy. Always returns 0.
DWORD WINAPI ResetThread(void* manager) noexcept;
