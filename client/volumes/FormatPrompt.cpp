/*
 * Polls for a window with the prompt's class and title until one has been asked to close.
 */
#include "client/volumes/FormatPrompt.h"

bool CloseFormatPrompt() noexcept {
    HWND prompt = ::FindWindowW(kFormatPromptClass, kFormatPromptTitle);
    if (prompt == nullptr) {
        return false;
    }
    ::PostMessageW(prompt, WM_CLOSE, 0, 0);
    return true;
}

bool DismissFormatPrompt(int attempts, DWORD pauseMs) noexcept {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const bool closed = CloseFormatPrompt();
        ::Sleep(pauseMs);
        // Tested after the pause, so the posted WM_CLOSE has time to be handled.
        if (closed) {
            return true;
        }
    }
    return false;
}
