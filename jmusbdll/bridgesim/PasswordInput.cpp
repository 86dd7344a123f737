#include "PasswordInput.h"

#include "ArgumentParsing.h"
#include "Commands.h"

#include "base/HiddenConsoleLine.h"
#include "base/PipedLine.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace bridgesim {
namespace {

// A line of the console may hold more characters than a password has bytes; what goes beyond
// this makes the line too long.
constexpr std::size_t kConsoleLineCharacters = 64;

[[noreturn]] void FailWithError(const char* what, DWORD error) {
    Fail(kBadArguments, std::string(what) + " (error " + std::to_string(error) + ")");
}

// One line typed at the console, as wide characters, with echo off.
void ReadConsoleLine(HANDLE input, base::SecretWideText<kConsoleLineCharacters>& line, bool& tooLong) {
    const base::HiddenLineResult result = base::ReadHiddenConsoleLine(input, line);
    if (result.status == base::HiddenLineResult::Status::EchoNotOff) {
        FailWithError("cannot turn the console's echo off", result.error);
    }
    if (result.status == base::HiddenLineResult::Status::ReadFailed) {
        FailWithError("cannot read the password from the console", result.error);
    }
    tooLong = result.tooLong;
}

}  // namespace

bool StandardInputIsConsole() noexcept {
    DWORD mode = 0;
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    return input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode);
}

void TakePasswordArgument(std::string_view text, PasswordBuffer& password) {
    if (text.empty() || text.size() > kMaxPasswordBytes) {
        Fail(kBadArguments, "invalid password: 1 to 31 bytes");
    }
    std::memcpy(password.buffer_.bytes, text.data(), text.size());
    password.buffer_.bytes[text.size()] = '\0';
    password.length_ = text.size();
}

void ReadPasswordFromStandardInput(const char* prompt, PasswordBuffer& password) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        Fail(kBadArguments, "no standard input to read the password from");
    }
    // Room for a password that is one byte too long, so that length can be told apart.
    base::BurnedBuffer<kMaxPasswordBytes + 2> line;
    std::size_t length = 0;
    bool tooLong = false;
    DWORD mode = 0;
    if (::GetConsoleMode(input, &mode)) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        base::SecretWideText<kConsoleLineCharacters> typed;
        ReadConsoleLine(input, typed, tooLong);
        if (!tooLong && !typed.empty()) {
            // The same bytes the argument form passes: the system's ANSI code page.
            const int bytes = ::WideCharToMultiByte(CP_ACP, 0, typed.c_str(), static_cast<int>(typed.size()),
                                                    line.bytes, static_cast<int>(sizeof line.bytes), nullptr, nullptr);
            tooLong = bytes <= 0 || static_cast<std::size_t>(bytes) > kMaxPasswordBytes;
            length = bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
        }
    } else {
        const base::PipedLineResult piped = base::ReadPipedLine(input, line.bytes, sizeof line.bytes, length);
        if (!piped.read) {
            FailWithError("cannot read the password from standard input", piped.error);
        }
        tooLong = piped.tooLong;
        tooLong = tooLong || length > kMaxPasswordBytes;
    }
    if (tooLong || length == 0) {
        Fail(kBadArguments, "invalid password: 1 to 31 bytes");
    }
    if (std::memchr(line.bytes, '\0', length) != nullptr) {
        Fail(kBadArguments, "invalid password: it holds a NUL byte");
    }
    std::memcpy(password.buffer_.bytes, line.bytes, length);
    password.buffer_.bytes[length] = '\0';
    password.length_ = length;
}

}  // namespace bridgesim
