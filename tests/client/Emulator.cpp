/*
 * Gives a test its own drive emulator by pointing one environment variable of this process at a
 * fresh folder and then running the control tool as a child that inherits it. The constructor sets
 * the variable and the destructor puts the earlier value back, so the object must outlive the
 * programs that use its drives. Commands go through RunProgram, which reports an exit code, while
 * Output captures printed text through a pipe. The state queries run the tool's list command anew
 * on each call and pick fields from its text, so nothing is cached here.
 */
#include "Emulator.h"

#include "TestProcesses.h"

#include "base/Win32Handles.h"
#include "client/text/LanguageFile.h"

#include <windows.h>

#include <vector>

namespace {

// Waits for a process; with `pumping`, this thread's windows keep handling their messages
// meanwhile (a broadcast the process sends to them is answered, not timed out).
bool WaitForProcess(HANDLE process, unsigned long timeoutMs, bool pumping) {
    if (!pumping) {
        return ::WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    }
    const unsigned long long end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        const unsigned long long now = ::GetTickCount64();
        if (now >= end) {
            return false;
        }
        // The time left is worked out anew each round, so a stream of messages cannot stretch the
        // limit: with 60000 ms allowed and a wake-up after 45000, the next wait gets 15000.
        DWORD result = ::MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        if (result == WAIT_OBJECT_0) {
            return true;
        }
        if (result != WAIT_OBJECT_0 + 1) {
            return false;
        }
        // The queue is emptied before waiting again, because the wait wakes only for new input,
        // not for messages an earlier peek has already seen.
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A quit request belongs to the caller's message loop, so it is posted again; the
            // break leaves only this inner loop and the wait for the process goes on.
            if (message.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

}  // namespace

int RunProgram(const std::wstring& program, const std::wstring& arguments, unsigned long timeoutMs, bool pumping) {
    std::wstring path = ExecutableFolder() + program;
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!testsupport::CreateProcessPatiently(path.c_str(), commandLine.data(), false, 0, &startup, &process)) {
        return -1;
    }
    base::UniqueHandle processHandle(process.hProcess);
    base::UniqueHandle threadHandle(process.hThread);
    // A program that overruns its time is ended here, so it does not keep changing the drives'
    // state after the caller has been given -1.
    if (!WaitForProcess(processHandle.get(), timeoutMs, pumping)) {
        ::TerminateProcess(processHandle.get(), 1);
        return -1;
    }
    DWORD code = 0;
    return ::GetExitCodeProcess(processHandle.get(), &code) ? static_cast<int>(code) : -1;
}

EmulatorDrives::EmulatorDrives(const std::wstring& name) {
    wchar_t temporary[MAX_PATH] = {};
    DWORD length = ::GetTempPathW(MAX_PATH, temporary);
    std::wstring root = std::wstring(temporary, length) + L"velquora-client-tests";
    ::CreateDirectoryW(root.c_str(), nullptr);
    // The process id keeps test processes running at the same time apart; a folder left under the
    // same name is deleted next, so the drives start empty.
    folder_ = root + L"\\" + name + L"-" + std::to_wstring(::GetCurrentProcessId());
    testsupport::DeleteFolderTree(folder_);
    ::CreateDirectoryW(folder_.c_str(), nullptr);

    wchar_t previous[MAX_PATH] = {};
    DWORD previousLength = ::GetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", previous, MAX_PATH);
    // The call returns 0 for an unset variable and the needed size for a buffer that is too small,
    // so only a length below MAX_PATH means the text was copied.
    if (previousLength > 0 && previousLength < MAX_PATH) {
        previous_.assign(previous, previousLength);
    }
    ::SetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", folder_.c_str());
}

// The variable is process-wide, so objects that overlap must be destroyed in reverse order of
// creation. An empty previous value removes the variable.
EmulatorDrives::~EmulatorDrives() {
    ::SetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", previous_.empty() ? nullptr : previous_.c_str());
    testsupport::DeleteFolderTree(folder_);
}

int EmulatorDrives::Run(const std::wstring& arguments) const {
    return RunProgram(L"bridgesim.exe", arguments, 60000, false);
}

int EmulatorDrives::RunPumping(const std::wstring& arguments) const {
    return RunProgram(L"bridgesim.exe", arguments, 60000, true);
}

// A failed add skips the plug. Neither step handles this thread's window messages.
bool EmulatorDrives::AddAndPlug(const std::wstring& serial, const std::wstring& options) const {
    return Run(L"add " + serial + L" " + options) == 0 && Run(L"plug " + serial) == 0;
}

std::string EmulatorDrives::Output(const std::wstring& arguments) const {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        return {};
    }
    base::UniqueHandle reader(readEnd);
    base::UniqueHandle writer(writeEnd);
    ::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);

    std::wstring path = ExecutableFolder() + L"bridgesim.exe";
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    if (!testsupport::CreateProcessPatiently(path.c_str(), commandLine.data(), true, 0, &startup, &process)) {
        return {};
    }
    base::UniqueHandle processHandle(process.hProcess);
    base::UniqueHandle threadHandle(process.hThread);
    writer.reset();  // the pipe ends when the tool's copy of the write end goes
    std::string output;
    char buffer[512];
    DWORD read = 0;
    // The pipe is drained before the process is waited for; a tool that filled the pipe would
    // otherwise block on writing and never end.
    while (::ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        output.append(buffer, read);
    }
    ::WaitForSingleObject(processHandle.get(), 60000);
    return output;
}

namespace {

// The fields of a drive's line of "bridgesim list": serial, attached, state, disk, CD-ROM.
std::vector<std::string> ListFields(const std::string& listing, const std::wstring& serial) {
    // Each wide character is narrowed on its own, so only ASCII serials can match.
    const std::string wanted(serial.begin(), serial.end());
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        std::string line = listing.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? listing.size() : end + 1;
        std::vector<std::string> fields;
        std::size_t at = 0;
        // Splits at blanks and carriage returns and drops empty pieces: "S1 attached locked\r" is
        // cut at 2, 11 and 18, giving three fields.
        while (at < line.size()) {
            std::size_t blank = line.find_first_of(" \r", at);
            if (blank == std::string::npos) blank = line.size();
            if (blank > at) fields.push_back(line.substr(at, blank - at));
            at = blank + 1;
        }
        // Requiring three fields lets the callers read indexes 1 and 2 after checking only for an
        // empty result.
        if (fields.size() >= 3 && fields[0] == wanted) {
            return fields;
        }
    }
    return {};
}

}  // namespace

std::string EmulatorDrives::PasswordState(const std::wstring& serial) const {
    std::vector<std::string> fields = ListFields(Output(L"list"), serial);
    return fields.empty() ? std::string() : fields[2];
}

bool EmulatorDrives::Attached(const std::wstring& serial) const {
    std::vector<std::string> fields = ListFields(Output(L"list"), serial);
    return !fields.empty() && fields[1] == "attached";
}
