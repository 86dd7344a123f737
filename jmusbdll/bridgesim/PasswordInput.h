#pragma once
// Where the control tool takes a password from. An argument is seen by every user in the list of
// processes, so a password can also come from standard input: one line of a pipe or file, or,
// at a console, typed at a prompt that does not echo it. Every copy lives in a buffer that is
// wiped when it goes out of scope.

#include "base/SecureMemory.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace bridgesim {

inline constexpr std::size_t kMaxPasswordBytes = 31;  // the SDK's 32-byte field with its NUL

// A password of 1 to kMaxPasswordBytes bytes, NUL-terminated.
class PasswordBuffer {
public:
    [[nodiscard]] std::string_view view() const noexcept { return {buffer_.bytes, length_}; }
    [[nodiscard]] bool empty() const noexcept { return length_ == 0; }

private:
    friend void TakePasswordArgument(std::string_view text, PasswordBuffer& password);
    friend void ReadPasswordFromStandardInput(const char* prompt, PasswordBuffer& password);

    base::BurnedBuffer<kMaxPasswordBytes + 1> buffer_;
    std::size_t length_ = 0;
};

// The argument that stands for standard input: `--password -`, `verify SERIAL -`.
inline constexpr std::string_view kStandardInputArgument = "-";

// True when standard input is a console, where a prompt can be shown.
[[nodiscard]] bool StandardInputIsConsole() noexcept;

// Copies a password given as an argument; fails the command (bad arguments) when it is empty or
// too long.
void TakePasswordArgument(std::string_view text, PasswordBuffer& password);

// Reads one line of standard input, its line end (LF, CR LF) stripped: at a console after
// `prompt` on standard error, with echo off. Fails the command with bad arguments for an empty
// or too long line or one holding a NUL, and with kFailed when standard input cannot be read.
void ReadPasswordFromStandardInput(const char* prompt, PasswordBuffer& password);

}  // namespace bridgesim
