/*
 * Reads bytes one at a time until a newline or the end of input, storing what fits and discarding
 * the rest, so that the next read starts at the next line. After a failed read, `length` still
 * counts the bytes already stored.
 */
#include "base/PipedLine.h"

#include "base/SecureMemory.h"

namespace base {

PipedLineResult ReadPipedLine(HANDLE input, char* line, std::size_t capacity, std::size_t& length) noexcept {
    PipedLineResult result;
    length = 0;
    for (;;) {
        char byte = 0;
        DWORD read = 0;
        if (!::ReadFile(input, &byte, 1, &read, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE) {
                break;  // the writer closed its end: the end of input
            }
            result.read = false;
            result.error = error;
            return result;
        }
        if (read == 0 || byte == '\n') {
            break;
        }
        if (length < capacity) {
            line[length++] = byte;
        } else {
            result.tooLong = true;
        }
        Burn(&byte, sizeof byte);
    }
    // "abc" ended by CRLF is stored as 4 bytes and cut to 3.
    if (length > 0 && line[length - 1] == '\r') {
        line[--length] = '\0';
    }
    return result;
}

}  // namespace base
