#pragma once
// Messages with which the unlock and reset workers report their results to the main window.

#include <windows.h>

inline constexpr UINT WM_RESET_DONE = 2026;
inline constexpr UINT WM_LOGIN_OK = 2027;
inline constexpr UINT WM_LOGIN_FAIL = 2028;
inline constexpr UINT WM_RESET_FAIL = 2029;
