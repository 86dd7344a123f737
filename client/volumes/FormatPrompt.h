#pragma once
// The system's prompt that offers to format a volume it cannot read. A new partition brings one;
// the reset formats the volume itself, so it closes the prompt.

#include <windows.h>

inline constexpr const wchar_t* kFormatPromptClass = L"#32770";
inline constexpr const wchar_t* kFormatPromptTitle = L"Microsoft Windows";
inline constexpr int kFormatPromptAttempts = 2001;
inline constexpr DWORD kFormatPromptPauseMs = 5;

// Looks once for the prompt and posts WM_CLOSE to it; true when one was found.
bool CloseFormatPrompt() noexcept;

// Up to `attempts` looks, each followed by a pause of `pauseMs`; ends after the attempt that
// closed one. At most one prompt is closed; about ten seconds is the longest wait. True when
// one was closed (not finding one is no error).
bool DismissFormatPrompt(int attempts = kFormatPromptAttempts, DWORD pauseMs = kFormatPromptPauseMs) noexcept;
