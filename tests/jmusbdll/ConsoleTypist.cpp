// Runs a program at a console of its own and types a line into it once a prompt (a colon) shows,
// as a person at the keyboard would: jmusbdll_console_typist LINE COMMAND-LINE. Writes
// to its standard output the program's exit code, whether the console echoes input afterwards
// ("echo on"/"echo off") and what its screen shows, one per line; exits 1 when the console or the
// program could not be had, 2 when the program did not end within 30 seconds.

#include "TestProcesses.h"

#include "base/Win32Handles.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

void WriteText(HANDLE output, const std::string& text) {
    DWORD written = 0;
    ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

INPUT_RECORD Key(wchar_t character, WORD virtualKey, bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

// The screen's lines, blanks at their ends removed, down to the last line that holds text.
std::string ScreenText(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen, &info)) {
        return "(no screen: error " + std::to_string(::GetLastError()) + ")\n";
    }
    std::string text;
    std::string pendingLines;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y && row < info.dwSize.Y; ++row) {
        std::vector<char> line(static_cast<std::size_t>(info.dwSize.X), ' ');
        DWORD read = 0;
        ::ReadConsoleOutputCharacterA(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
        std::string rowText(line.data(), read);
        rowText.erase(rowText.find_last_not_of(' ') + 1);
        pendingLines += rowText + "\n";
        if (!rowText.empty()) {
            text += pendingLines;
            pendingLines.clear();
        }
    }
    return text;
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    const HANDLE report = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (count != 3) {
        WriteText(report, "usage: jmusbdll_console_typist LINE COMMAND-LINE\n");
        return 1;
    }
    const std::wstring line = arguments[1];
    const std::wstring commandLine = arguments[2];

    ::FreeConsole();
    if (!::AllocConsole()) {
        WriteText(report, "no console: error " + std::to_string(::GetLastError()) + "\n");
        return 1;
    }
    base::UniqueFileHandle input(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    base::UniqueFileHandle screen(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!input || !screen) {
        WriteText(report, "no console handles: error " + std::to_string(::GetLastError()) + "\n");
        return 1;
    }
    // The program takes the console as its standard handles.
    ::SetStdHandle(STD_INPUT_HANDLE, input.get());
    ::SetStdHandle(STD_OUTPUT_HANDLE, screen.get());
    ::SetStdHandle(STD_ERROR_HANDLE, screen.get());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    if (!testsupport::CreateProcessPatiently(nullptr, writable.data(), false, 0, &startup, &process)) {
        WriteText(report, "the program could not be started: error " + std::to_string(::GetLastError()) + "\n");
        return 1;
    }
    base::UniqueHandle processHandle(process.hProcess);
    base::UniqueHandle threadHandle(process.hThread);

    // Typed once the prompt shows, as a person reads it first.
    for (int waited = 0; ScreenText(screen.get()).find(':') == std::string::npos && waited < 20000; waited += 50) {
        if (::WaitForSingleObject(processHandle.get(), 50) == WAIT_OBJECT_0) {
            break;
        }
    }
    std::vector<INPUT_RECORD> keys;
    for (wchar_t character : line) {
        const WORD virtualKey = static_cast<WORD>(::VkKeyScanW(character) & 0xFF);
        keys.push_back(Key(character, virtualKey, true));
        keys.push_back(Key(character, virtualKey, false));
    }
    keys.push_back(Key(L'\r', VK_RETURN, true));
    keys.push_back(Key(L'\r', VK_RETURN, false));
    DWORD written = 0;
    if (!::WriteConsoleInputW(input.get(), keys.data(), static_cast<DWORD>(keys.size()), &written)) {
        WriteText(report, "cannot type: error " + std::to_string(::GetLastError()) + "\n");
        ::TerminateProcess(processHandle.get(), 1);
        return 1;
    }
    if (::WaitForSingleObject(processHandle.get(), 30000) != WAIT_OBJECT_0) {
        WriteText(report, "the program did not end\n" + ScreenText(screen.get()));
        ::TerminateProcess(processHandle.get(), 1);
        return 2;
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(processHandle.get(), &exitCode);
    DWORD mode = 0;
    ::GetConsoleMode(input.get(), &mode);
    WriteText(report, std::to_string(exitCode) + "\n" + "echo " + ((mode & ENABLE_ECHO_INPUT) ? "on" : "off") + "\n" +
                          ScreenText(screen.get()));
    return 0;
}
