#pragma once
// Messages with which the drive jobs tell the main window that a result waits for it.

#include <windows.h>

inline constexpr UINT WM_RESET_DONE = 2026;
inline constexpr UINT WM_LOGIN_OK = 2027;
inline constexpr UINT WM_LOGIN_FAIL = 2028;
inline constexpr UINT WM_RESET_FAIL = 2029;
// A password job other than the unlock (set, change, remove) has ended.
inline constexpr UINT WM_JOB_ENDED = 2030;
