/*
 * Imitates the shell's format prompt in two halves. One launches the tool as a separate process
 * and forgets it; the other, inside that process, opens each message box on a thread of its own
 * and waits for them together. The threads share one job and log to one file, a line before the
 * box opens and a line after it goes.
 */
#include "FormatPromptWindow.h"

#include "base/Win32Handles.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace jmsim {
namespace {

constexpr DWORD kPromptLifetimeMs = 120000;

// Shared by the prompt threads of one call, which only read it: it needs no lock, but it must
// outlive them.
struct PromptJob {
    std::wstring log;
    std::string serial;
    std::wstring text;
};

void AppendLine(const std::wstring& log, const std::string& line) {
    // Appends are whole lines, so prompts of several processes never mix within a line.
    base::UniqueFileHandle file(::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without a log the line is lost, but the prompt still goes on.
    if (!file) {
        return;
    }
    const std::string text = line + "\r\n";
    DWORD written = 0;
    (void)::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

DWORD WINAPI PromptThread(void* parameter) {
    const auto* job = static_cast<const PromptJob*>(parameter);
    AppendLine(job->log, "opened " + job->serial);
    const int answer = ::MessageBoxW(nullptr, job->text.c_str(), kFormatPromptTitle,
                                     MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND);
    // MessageBoxW returns IDCANCEL for Esc and the close box as well as for the Cancel button.
    AppendLine(job->log, (answer == IDCANCEL ? "closed " : "answered ") + job->serial);
    return 0;
}

}  // namespace

bool StartFormatPromptProcess(const std::wstring& toolFolder, const std::string& serial, int count, int delayMs) {
    const std::wstring tool = toolFolder + L"\\bridgesim.exe";
    // The quotes keep a tool path with blanks one argument. Widening the serial character by
    // character is exact for ASCII.
    std::wstring commandLine = L"\"" + tool + L"\" format-prompt " + std::wstring(serial.begin(), serial.end()) +
                               L" " + std::to_wstring(count) + L" " + std::to_wstring(delayMs);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a mutable string. Closing the two
    // handles afterwards does not end the process.
    if (!::CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

void ShowFormatPrompts(const std::wstring& stateFolder, const std::string& serial, char letter, int count,
                       int delayMs) {
    if (count <= 0) {
        return;
    }
    ::Sleep(static_cast<DWORD>(delayMs));
    auto job = std::make_unique<PromptJob>();
    job->log = stateFolder + L"\\" + kFormatPromptLog;
    job->serial = serial;
    const wchar_t drive = letter != 0 ? static_cast<wchar_t>(letter) : L'?';
    job->text = std::wstring(L"You need to format the disk in drive ") + drive +
                L": before you can use it.\n\nDo you want to format it?";
    std::vector<HANDLE> threads;
    // The prompts stand open side by side because MessageBoxW blocks its thread until it is
    // answered.
    for (int prompt = 0; prompt < count; ++prompt) {
        if (HANDLE thread = ::CreateThread(nullptr, 0, PromptThread, job.get(), 0, nullptr)) {
            threads.push_back(thread);
        }
    }
    // With no thread started there is nothing to wait for, and the wait must not be called with
    // zero handles.
    const DWORD waited = threads.empty() ? WAIT_OBJECT_0
                                         : ::WaitForMultipleObjects(static_cast<DWORD>(threads.size()),
                                                                    threads.data(), TRUE, kPromptLifetimeMs);
    for (HANDLE thread : threads) {
        ::CloseHandle(thread);
    }
    if (waited != WAIT_OBJECT_0) {
        // A prompt nobody closed goes with the process; its thread still uses the job.
        ::ExitProcess(0);
    }
}

}  // namespace jmsim
