#pragma once
// The unlock worker: tries the password on the drive and posts the answer to the window.

#include <windows.h>

// Started with the drive manager as its argument, once the window has written the worker block.
// It copies the block under workerMutex, wipes the password there, calls AP_Login and posts
// WM_LOGIN_OK or WM_LOGIN_FAIL to workerWindow.
DWORD WINAPI UnlockThread(void* manager) noexcept;
