#pragma once
// One line of a password read from a pipe or a file (standard input of a script).

#include <windows.h>

#include <cstddef>

namespace base {

struct PipedLineResult {
    bool read = true;             // false: the input could not be read (`error`)
    DWORD error = ERROR_SUCCESS;
    bool tooLong = false;         // the line held more bytes than `capacity`; the rest was dropped
};

// Reads one line from `input` into `line` (at most `capacity` bytes kept; `length` is the number
// kept), its end (LF or CRLF) removed; the end of input also ends it. Byte by byte, so that
// nothing beyond the line is read into a buffer nobody wipes, and the next line stays for the
// next read.
[[nodiscard]] PipedLineResult ReadPipedLine(HANDLE input, char* line, std::size_t capacity,
                                            std::size_t& length) noexcept;

}  // namespace base
