/*
 * Carries the tool's text out and its input lines in, choosing the way by what each handle is at
 * the moment of the call. Output to a console goes as UTF-16 unchanged, while a pipe or file gets
 * bytes in codePage_. A secret comes either from the hidden console reader or from one piped line
 * decoded here; both paths fill the caller's SecretText, which holds characters only when the
 * result is Read. An echoed answer is taken from a console alone.
 */
#include "client/cli/ToolConsole.h"

#include "base/HiddenConsoleLine.h"
#include "base/PipedLine.h"
#include "base/SecureMemory.h"

namespace {

// A line of a pipe may be longer than a password field holds characters; what goes beyond this
// makes it too long.
constexpr std::size_t kPipeLineBytes = 1024;

// GetConsoleMode succeeds only on a console handle, so its success is the test; the mode itself is
// not used.
bool IsConsole(HANDLE handle) noexcept {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

void ToolConsole::Write(HANDLE handle, std::wstring_view text) const noexcept {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    DWORD written = 0;
    if (IsConsole(handle)) {
        (void)::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const int length = static_cast<int>(text.size());
    // A character the code page lacks comes out as its stand-in ('?'), as in the system's tools.
    const int bytes = ::WideCharToMultiByte(codePage_, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    // The first call only measures; zero means the conversion failed, and the text is dropped.
    if (bytes <= 0) {
        return;
    }
    std::string encoded(static_cast<std::size_t>(bytes), '\0');
    (void)::WideCharToMultiByte(codePage_, 0, text.data(), length, encoded.data(), bytes, nullptr, nullptr);
    // A closed pipe loses the text; the exit code still tells the outcome.
    (void)::WriteFile(handle, encoded.data(), static_cast<DWORD>(encoded.size()), &written, nullptr);
}

void ToolConsole::WriteLine(HANDLE handle, std::wstring_view text) const noexcept {
    std::wstring line(text);
    line += L"\r\n";
    Write(handle, line);
}

bool ToolConsole::InputIsConsole() const noexcept { return IsConsole(input_); }

ToolConsole::LineRead ToolConsole::ReadSecretLine(std::wstring_view prompt, SecretText& text) const noexcept {
    text.Clear();
    if (!InputIsConsole()) {
        return ReadPipeLine(text);
    }
    Prompt(prompt);
    const base::HiddenLineResult result = base::ReadHiddenConsoleLine(input_, text);
    if (result.status != base::HiddenLineResult::Status::Read) {
        text.Clear();
        return LineRead::Failed;
    }
    // A line that did not fit is dropped whole, so the caller does not get a shortened password.
    if (result.tooLong) {
        text.Clear();
        return LineRead::TooLong;
    }
    return text.empty() ? LineRead::Empty : LineRead::Read;
}

ToolConsole::LineRead ToolConsole::ReadPipeLine(SecretText& text) const noexcept {
    if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE) {
        return LineRead::Failed;
    }
    base::BurnedBuffer<kPipeLineBytes> line;
    std::size_t length = 0;
    const base::PipedLineResult piped = base::ReadPipedLine(input_, line.bytes, sizeof line.bytes, length);
    if (!piped.read) {
        return LineRead::Failed;
    }
    const bool tooLong = piped.tooLong;
    std::size_t start = 0;
    // The length test comes first so that a line of one or two bytes is not taken for a mark. EF
    // BB BF 61 gives start 3 and leaves one byte to decode.
    if (length >= 3 && static_cast<unsigned char>(line.bytes[0]) == 0xEF &&
        static_cast<unsigned char>(line.bytes[1]) == 0xBB && static_cast<unsigned char>(line.bytes[2]) == 0xBF) {
        start = 3;  // a byte-order mark some shells put before piped text
    }
    if (tooLong) {
        return LineRead::TooLong;
    }
    // Must precede the decoding: MultiByteToWideChar fails on a count of zero, which would turn an
    // empty line into Failed. A line with nothing but the mark is empty too.
    if (length == start) {
        return LineRead::Empty;
    }
    const char* bytes = line.bytes + start;
    const int count = static_cast<int>(length - start);
    const int capacity = static_cast<int>(text.capacity());
    UINT codePage = CP_UTF8;
    int characters = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
    // Strict UTF-8 gave nothing, so the bytes are taken as ANSI: a lone E9 is invalid UTF-8 and
    // lands here, while C3 A9 decodes as one character and does not.
    if (characters <= 0) {
        codePage = CP_ACP;
        characters = ::MultiByteToWideChar(CP_ACP, 0, bytes, count, nullptr, 0);
    }
    if (characters <= 0) {
        return LineRead::Failed;
    }
    if (characters > capacity) {
        return LineRead::TooLong;
    }
    // Same code page and flags as in the measuring call, so the counts must agree; another count
    // is a failure.
    const int written = ::MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, bytes, count,
                                              text.buffer(), capacity);
    if (written != characters) {
        text.Clear();
        return LineRead::Failed;
    }
    text.SetLength(static_cast<std::size_t>(written));
    return LineRead::Read;
}

ToolConsole::LineRead ToolConsole::ReadAnswerLine(std::wstring_view prompt, std::wstring& answer) const {
    answer.clear();
    if (!InputIsConsole()) {
        return LineRead::Failed;
    }
    Prompt(prompt);
    wchar_t chunk[128] = {};
    for (;;) {
        DWORD read = 0;
        if (!::ReadConsoleW(input_, chunk, static_cast<DWORD>(std::size(chunk)), &read, nullptr)) {
            return LineRead::Failed;
        }
        if (read == 0) {
            break;
        }
        const std::wstring_view piece(chunk, read);
        const std::size_t end = piece.find(L'\n');
        // Without a line feed `end` is npos, and substr then takes the whole piece.
        answer.append(piece.substr(0, end));
        if (end != std::wstring_view::npos) {
            break;
        }
        // Checked after each chunk without a line feed: full chunks give 128, 256, then 384
        // characters, and only the third is over the limit.
        if (answer.size() > 256) {
            return LineRead::TooLong;
        }
    }
    // The line feed was cut off above, the carriage return before it was not. Trailing blanks go
    // too, so a line of blanks counts as Empty.
    while (!answer.empty() && (answer.back() == L'\r' || answer.back() == L' ')) {
        answer.pop_back();
    }
    return answer.empty() ? LineRead::Empty : LineRead::Read;
}
