#pragma once
// One line typed at a console without echo: a password at a prompt. The console is shared with
// the shell that started the program, so its echo comes back on every exit, also on Ctrl+C.

#include "base/SecureMemory.h"

#include <windows.h>

#include <cstddef>

namespace base {

struct HiddenLineResult {
    enum class Status {
        Read,        // the line (possibly empty) is in the buffer
        EchoNotOff,  // the console refused the mode without echo; nothing was read
        ReadFailed,  // the console could not be read
    };
    Status status = Status::Read;
    DWORD error = ERROR_SUCCESS;  // for EchoNotOff and ReadFailed
    bool tooLong = false;         // the line held more characters than the buffer
};

// Reads one line from the console `input` (its line end removed) into `line`, which holds at
// most `capacity` characters and is terminated; `length` is the number kept. A newline goes to
// standard error afterwards, since the Enter that ended the line was not echoed either.
[[nodiscard]] HiddenLineResult ReadHiddenConsoleLine(HANDLE input, wchar_t* line, std::size_t capacity,
                                                     std::size_t& length) noexcept;

template <std::size_t Capacity>
[[nodiscard]] HiddenLineResult ReadHiddenConsoleLine(HANDLE input, SecretWideText<Capacity>& line) noexcept {
    std::size_t length = 0;
    const HiddenLineResult result = ReadHiddenConsoleLine(input, line.buffer(), line.capacity(), length);
    line.SetLength(length);
    return result;
}

}  // namespace base
