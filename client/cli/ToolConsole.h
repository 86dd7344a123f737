#pragma once
// The tool's standard handles: texts out to a console as the console shows them, and to a pipe
// or file as the system's own console tools write there (RedirectedCodePage); secrets and answers
// in from a console (a password without echo) or one line of a pipe or file.

#include "client/operations/SecretText.h"

#include <windows.h>

#include <string>
#include <string_view>

// The code page of text written to a pipe or a file: the console's output code page, or the OEM
// code page for a process without a console, as ipconfig, net or findstr write. A shell that
// reads a program's output decodes it so (Windows PowerShell 5.1 with [Console]::OutputEncoding,
// cmd's pipes not at all), and "chcp 65001" makes it UTF-8.
[[nodiscard]] constexpr UINT RedirectedCodePage(UINT consoleOutputCodePage, UINT oemCodePage) noexcept {
    return consoleOutputCodePage != 0 ? consoleOutputCodePage : oemCodePage;
}

class ToolConsole {
public:
    // `codePage` for a pipe or a file; 0: RedirectedCodePage of this process.
    ToolConsole(HANDLE input, HANDLE output, HANDLE error, UINT codePage = 0) noexcept
        : input_(input),
          output_(output),
          error_(error),
          codePage_(codePage != 0 ? codePage : RedirectedCodePage(::GetConsoleOutputCP(), ::GetOEMCP())) {}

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
    void Write(HANDLE handle, std::wstring_view text) const noexcept;
    void WriteLine(HANDLE handle, std::wstring_view text) const noexcept;
    [[nodiscard]] LineRead ReadPipeLine(SecretText& text) const noexcept;

    HANDLE input_;
    HANDLE output_;
    HANDLE error_;
    UINT codePage_;
};
