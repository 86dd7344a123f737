/*
 * Turns command-line text into checked values. The parsers return a value within its range or
 * throw a CommandError through Fail, so callers need no error branches of their own. Narrow is the
 * exception: it returns an empty string when the conversion fails.
 */
#include "ArgumentParsing.h"

#include "Commands.h"

#include "sim/SimDrive.h"

#include <windows.h>

#include <charconv>

namespace bridgesim {

void Fail(int code, const std::string& message) { throw CommandError(code, message); }

std::string Narrow(const std::wstring& text) {
    // The length -1 makes the size include the terminating null, which the resize below drops:
    // "AB" gives 3, then 2.
    int size = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(size) - 1);
    return narrow;
}

std::string CheckedSerial(const std::string& serial) {
    if (!jmsim::IsValidSerial(serial)) {
        Fail(kBadArguments, "invalid serial '" + serial + "': it must be 12 letters or digits");
    }
    return serial;
}

char ParseLetter(const std::string& text, const char* option) {
    // Text that is not exactly one character becomes 0, which is no letter.
    char letter = text.size() == 1 ? text[0] : 0;
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    if (!jmsim::IsUsableLetter(letter)) {
        Fail(kBadArguments, std::string("invalid ") + option + " '" + text + "': one letter from D to Y");
    }
    return letter;
}

int ParseCount(const std::string& text, const char* what, int minimum, int maximum) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must reach the end of the text, so "12x" is refused. from_chars takes no leading
    // space or plus sign and reports overflow in error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < minimum ||
        value > maximum) {
        std::string message = std::string("invalid ") + what + " '" + text + "'";
        // An upper limit is named only when the caller set one.
        if (maximum != std::numeric_limits<int>::max()) {
            message += ": " + std::to_string(minimum) + " to " + std::to_string(maximum);
        }
        Fail(kBadArguments, message);
    }
    return value;
}

std::uint8_t ParseReplyByte(const std::string& text) {
    std::string digits = text;
    // from_chars does not take the prefix itself. "0xFF" becomes "FF" and gives 255; a bare "0x"
    // is left as it is and fails at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
    }
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // At most two digits keep the value within 255, so the cast below loses nothing.
    if (digits.empty() || digits.size() > 2 || error != std::errc() || end != digits.data() + digits.size()) {
        Fail(kBadArguments, "invalid reply byte '" + text + "': one hexadecimal byte such as AA or 0xFF");
    }
    return static_cast<std::uint8_t>(value);
}

void ExpectArgumentCount(const std::vector<std::string>& arguments, std::size_t minimum, std::size_t maximum) {
    if (arguments.size() < minimum || arguments.size() > maximum) {
        // The message needs arguments[0], so the list must not be empty; Tool::Run refuses an
        // empty one beforehand.
        Fail(kBadArguments, "wrong number of arguments for '" + arguments[0] + "'");
    }
}

}  // namespace bridgesim
