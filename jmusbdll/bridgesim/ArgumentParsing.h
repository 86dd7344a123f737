#pragma once
// The control tool's argument checks. Each throws a CommandError with the exit status and the
// message for the user when its argument is malformed.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace bridgesim {

class CommandError {
public:
    CommandError(int code, std::string message) : code_(code), message_(std::move(message)) {}
    [[nodiscard]] int code() const noexcept { return code_; }
    [[nodiscard]] const std::string& message() const noexcept { return message_; }

private:
    int code_;
    std::string message_;
};

[[noreturn]] void Fail(int code, const std::string& message);

// Wide to narrow text in the system's ANSI code page.
[[nodiscard]] std::string Narrow(const std::wstring& text);

// A serial of 12 letters or digits.
[[nodiscard]] std::string CheckedSerial(const std::string& serial);

// One drive letter from D to Y, either case; returned in upper case.
[[nodiscard]] char ParseLetter(const std::string& text, const char* what);

// A decimal number of at least `minimum` and at most `maximum`.
[[nodiscard]] int ParseCount(const std::string& text, const char* what, int minimum,
                             int maximum = std::numeric_limits<int>::max());

// One hexadecimal byte: "AA", "0xff", "5".
[[nodiscard]] std::uint8_t ParseReplyByte(const std::string& text);

// The command (arguments[0]) and its arguments number from `minimum` to `maximum` in all.
void ExpectArgumentCount(const std::vector<std::string>& arguments, std::size_t minimum, std::size_t maximum);

}  // namespace bridgesim
