/*
 * Reads one console line with echo switched off, in chunks that are wiped after use. The previous
 * mode is put back by a scope guard on normal exits and by a control handler on a break. Both rely
 * on the mode saved at the start, and the handler finds it in globals, so only one prompt may run
 * at a time.
 */
#include "base/HiddenConsoleLine.h"

#include "base/ScopeExit.h"

#include <cstdio>

namespace base {
namespace {

// What a break (Ctrl+C) during the prompt restores before the process ends.
HANDLE g_promptInput = nullptr;
DWORD g_promptMode = 0;

BOOL WINAPI RestoreEchoOnBreak(DWORD) noexcept {
    ::SetConsoleMode(g_promptInput, g_promptMode);
    return FALSE;  // the default handler ends the process as before
}

// Characters asked of the console per read; what is read is wiped before the next.
constexpr std::size_t kChunkCharacters = 64;

}  // namespace

HiddenLineResult ReadHiddenConsoleLine(HANDLE input, wchar_t* line, std::size_t capacity,
                                       std::size_t& length) noexcept {
    HiddenLineResult result;
    length = 0;
    line[0] = L'\0';
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) {
        result.status = HiddenLineResult::Status::EchoNotOff;
        result.error = ::GetLastError();
        return result;
    }
    // Set before the handler is registered, since a break can call it on another thread at once.
    g_promptInput = input;
    g_promptMode = mode;
    ::SetConsoleCtrlHandler(RestoreEchoOnBreak, TRUE);
    // Line input makes a read wait for Enter, and processed input turns Ctrl+C into a break
    // instead of a character.
    const DWORD silent = (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
    if (!::SetConsoleMode(input, silent)) {
        result.status = HiddenLineResult::Status::EchoNotOff;
        result.error = ::GetLastError();
        ::SetConsoleCtrlHandler(RestoreEchoOnBreak, FALSE);
        return result;
    }
    ScopeExit restore([&] {
        // Kept because the cleanup calls may overwrite the caller's last error.
        const DWORD error = ::GetLastError();
        ::SetConsoleMode(input, mode);
        ::SetConsoleCtrlHandler(RestoreEchoOnBreak, FALSE);
        std::fputs("\n", stderr);
        ::SetLastError(error);
    });
    SecretWideText<kChunkCharacters> chunk;
    for (;;) {
        DWORD read = 0;
        if (!::ReadConsoleW(input, chunk.buffer(), static_cast<DWORD>(chunk.capacity()), &read, nullptr)) {
            result.status = HiddenLineResult::Status::ReadFailed;
            result.error = ::GetLastError();
            break;
        }
        if (read == 0) {
            break;  // end of input
        }
        bool ended = false;
        for (DWORD i = 0; i < read && !ended; ++i) {
            const wchar_t c = chunk.buffer()[i];
            if (c == L'\n') {
                ended = true;
            } else if (c != L'\r') {
                // Characters past the capacity are still consumed up to the line end. With
                // capacity 8, ten typed characters leave `length` 8 and `tooLong` set.
                if (length < capacity) {
                    line[length++] = c;
                } else {
                    result.tooLong = true;
                }
            }
        }
        chunk.Clear();
        if (ended) {
            break;
        }
    }
    // The terminator comes on top of `capacity`, so the buffer needs room for one character more.
    line[length] = L'\0';
    return result;
}

}  // namespace base
