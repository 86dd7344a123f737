#pragma once
// The tool's standard handles: texts out to a console as the console shows them, and to a pipe
// or file as UTF-8; secrets and answers in from a console (a password without echo) or one line
// of a pipe or file.

#include "client/operations/SecretText.h"

#include <windows.h>

#include <string>
#include <string_view>

class ToolConsole {
public:
    ToolConsole(HANDLE input, HANDLE output, HANDLE error) noexcept : input_(input), output_(output), error_(error) {}

    // A line (a newline is added) to standard output or to standard error.
    void Out(std::wstring_view line) const noexcept { WriteLine(output_, line); }
    void Error(std::wstring_view line) const noexcept { WriteLine(error_, line); }
    // A prompt on standard error, without a newline; a blank after it (the language files'
    // reader trims a value's last blank).
    void Prompt(std::wstring_view text) const noexcept {
        Write(error_, text);
        if (!text.empty() && text.back() != L' ') {
            Write(error_, L" ");
        }
    }

    [[nodiscard]] bool InputIsConsole() const noexcept;

    enum class LineRead {
        Read,
        Empty,     // an empty line, or the input had ended
        TooLong,   // more than the buffer holds
        Failed,    // the input could not be read
    };
    // One line of standard input into `text`: at a console without echo (after `prompt` on
    // standard error), else the bytes of the line as UTF-8 when they are valid UTF-8, in the
    // system's ANSI code page otherwise. Every copy is wiped.
    [[nodiscard]] LineRead ReadSecretLine(std::wstring_view prompt, SecretText& text) const noexcept;
    // One line typed at the console with echo (an answer, not a secret), after `prompt`.
    [[nodiscard]] LineRead ReadAnswerLine(std::wstring_view prompt, std::wstring& answer) const;

private:
    static void Write(HANDLE handle, std::wstring_view text) noexcept;
    static void WriteLine(HANDLE handle, std::wstring_view text) noexcept;
    [[nodiscard]] LineRead ReadPipeLine(SecretText& text) const noexcept;

    HANDLE input_;
    HANDLE output_;
    HANDLE error_;
};
