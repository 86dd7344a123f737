#pragma once
// Helpers for tests that drive the real programs: processes, message boxes, services, files.

#include "TestFolders.h"
#include "TestText.h"
#include "WaitBounds.h"
#include "base/Win32Handles.h"

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// Folder of the running test program, with a trailing backslash (the build's bin folder).
std::string ProgramFolder();

// A path in double quotes, as a command line or a service's binary path holds it.
std::string QuotedPath(const std::string& path);

// The suite's program folder in the prefix: the only place the service program runs from.
inline constexpr const char* kInstalledFolder = "C:\\ProgramData\\Halvenmoor\\VelquoraSSD";
// The name the service registers under, as the tests expect to find it in the service manager.
inline constexpr const char* kServiceName = "VelquoraSSDServer";
// The service program in that folder.
std::string InstalledServerPath();
// Copies the built service program into the program folder (made when missing), with the drive
// library beside it when that is built, once no service program runs any more; true when done.
bool PlaceServerInProgramFolder();

// Handles every message waiting for this thread's windows; true when WM_QUIT was among them (it
// is taken off the queue, so that a test's own window closing does not end the next wait).
bool PumpMessages();

// Asks `condition` at least every `intervalMs` until it holds or `timeoutMs` passed; true when it
// held. Meanwhile this thread's windows handle their messages (a window under test never waits
// on its test), and each message that arrives is followed by a new answer.
template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs, DWORD intervalMs = 50) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        PumpMessages();
        if (condition()) {
            return true;
        }
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, intervalMs, QS_ALLINPUT);
    }
}

// A started program; terminated when the object goes while it still runs.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;

    // Starts `commandLine` (program path first); false with the error kept when it fails.
    [[nodiscard]] bool Start(const std::string& commandLine);
    // True when it ended within the time; the exit code is then in `exitCode`.
    [[nodiscard]] bool WaitForExit(DWORD timeoutMs, DWORD* exitCode = nullptr);
    [[nodiscard]] bool Running() const;
    [[nodiscard]] DWORD id() const noexcept { return processId_; }
    void Terminate();
    // Lets the program run on after the object goes.
    void release() noexcept { process_.reset(); }

private:
    base::UniqueHandle process_;
    DWORD processId_ = 0;
};

// Runs a program to its end (bounded); returns its exit code, or ~0u when it did not end.
DWORD RunToEnd(const std::string& commandLine, DWORD timeoutMs, std::string* output = nullptr);

// What a person sees of a message box.
struct MessageBoxView {
    HWND window = nullptr;
    std::string caption;  // in the system's code page
    std::string text;
    std::wstring wideCaption;  // as the box holds them
    std::wstring wideText;
    bool hasOk = false;
    bool hasYes = false;
    bool hasNo = false;
    bool hasCancel = false;
    bool hasIcon = false;  // the box shows an icon (any of them)
};

// Finds a visible message box (class "#32770") with this caption; null window when none.
MessageBoxView FindMessageBox(const char* caption);
// Any visible message box of any caption (the first found).
MessageBoxView FindAnyMessageBox();
// Waits for a message box with this caption.
MessageBoxView WaitForMessageBox(const char* caption, DWORD timeoutMs);
// Presses a button of the box as a person would (IDOK, IDYES, IDNO).
void PressButton(const MessageBoxView& box, int buttonId);

// Services of the SCM the test runs under.
struct ServiceQuery {
    bool exists = false;
    SERVICE_STATUS status{};
};
ServiceQuery QueryService(const char* name);
bool WaitForServiceState(const char* name, DWORD state, DWORD timeoutMs);
// Stops (bounded) and deletes a service and waits until it is gone; true when gone.
bool RemoveService(const char* name, DWORD timeoutMs = kServiceStateMs);
// Creates a plain own-process service with the given binary path; true on success.
bool CreateTestService(const char* name, const std::string& binaryPath, const char* displayName = nullptr);
// Sets the binary path a service is registered with; true on success.
bool SetServiceBinaryPath(const char* name, const std::string& binaryPath);
// The binary path a service is registered with; empty when it cannot be read.
std::string ServiceBinaryPath(const char* name);
// The process a service runs in (0 when none), and the full path of a process's program.
DWORD ServiceProcessId(const char* name);
std::string ProcessImagePath(DWORD processId);

// Files (whether one is there and writing one: TestFolders.h).
std::string ReadTextFile(const std::string& path);
// Creates every folder of the path.
bool CreateFolders(const std::string& folder);
// Removes a tree without following links (test clean-up).
void RemoveTree(const std::string& folder);
// Number of lines of a text file (0 when missing).
int CountLines(const std::string& path);

// Terminates every process of this executable name; returns how many.
int TerminateProcessesNamed(const char* exeName);

// The account this process runs as, as an SDDL SID text ("S-1-5-..."); empty when it cannot be read.
[[nodiscard]] std::wstring OwnAccountSid();
// Whether this process's token is elevated (TokenElevation), as the programs it starts inherit.
[[nodiscard]] bool OwnTokenIsElevated();
int CountProcessesNamed(const char* exeName);

}  // namespace testsupport
