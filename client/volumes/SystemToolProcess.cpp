#include "client/volumes/SystemToolProcess.h"

#include "base/EnvironmentBlock.h"
#include "base/ScopeExit.h"
#include "base/Win32Handles.h"

namespace system_tool {
namespace {

// Error of a failed call; a call that failed without saying why still counts as failed.
DWORD LastErrorOrFailure() {
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

ToolRun NotStarted(DWORD error) {
    ToolRun run;
    run.startError = error;
    return run;
}

// A thread-attribute list that lets the tool inherit exactly one handle, whatever other
// inheritable handles the client holds at that moment.
class InheritOnly {
public:
    explicit InheritOnly(HANDLE handle) noexcept : handle_(handle) {
        SIZE_T size = 0;
        (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);  // asks for the size only
        if (size == 0) {
            error_ = LastErrorOrFailure();
            return;
        }
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            error_ = LastErrorOrFailure();
            return;
        }
        list_ = list;
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_,
                                         nullptr, nullptr)) {
            error_ = LastErrorOrFailure();
        }
    }
    ~InheritOnly() {
        if (list_ != nullptr) {
            ::DeleteProcThreadAttributeList(list_);
        }
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    [[nodiscard]] DWORD error() const noexcept { return error_; }
    [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const noexcept { return list_; }

private:
    HANDLE handle_;  // the list points at this member until it is deleted
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    DWORD error_ = ERROR_SUCCESS;
};

}  // namespace

std::wstring QuoteArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote.
        quoted.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += character;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    // The program's own name is read up to the next quote, without escapes.
    if (program.empty() || program.find(L'"') != std::wstring::npos) {
        return {};
    }
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) {
        commandLine += L' ';
        commandLine += QuoteArgument(argument);
    }
    return commandLine;
}

std::wstring SystemEnvironmentBlock(const std::wstring& windowsFolder, const std::wstring& systemFolder) {
    if (windowsFolder.size() < 3 || windowsFolder[1] != L':' || windowsFolder[2] != L'\\' || systemFolder.empty()) {
        return {};
    }
    const std::wstring temporary = windowsFolder + L"\\Temp";
    // In the order the block wants: by name, without regard to case.
    const std::wstring entries[] = {
        L"PATH=" + systemFolder + L";" + windowsFolder,
        L"SystemDrive=" + windowsFolder.substr(0, 2),
        L"SystemRoot=" + windowsFolder,
        L"TEMP=" + temporary,
        L"TMP=" + temporary,
        L"windir=" + windowsFolder,
    };
    return base::JoinEnvironmentBlock(entries);
}

ToolRun RunSystemTool(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      const std::wstring& windowsFolder, const std::wstring& systemFolder, DWORD limitMs) {
    std::wstring commandLine = BuildCommandLine(program, arguments);
    std::wstring environment = SystemEnvironmentBlock(windowsFolder, systemFolder);
    if (commandLine.empty() || environment.empty()) {
        return NotStarted(ERROR_INVALID_PARAMETER);
    }

    // The tool's output goes nowhere and it reads no input: its standard handles are the null
    // device, the one handle it inherits.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    base::UniqueFileHandle nullDevice(::CreateFileW(L"\\\\.\\NUL", GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!nullDevice) {
        return NotStarted(LastErrorOrFailure());
    }
    InheritOnly inheritance(nullDevice.get());
    if (inheritance.error() != ERROR_SUCCESS) {
        return NotStarted(inheritance.error());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = nullDevice.get();
    startup.StartupInfo.hStdOutput = nullDevice.get();
    startup.StartupInfo.hStdError = nullDevice.get();
    startup.lpAttributeList = inheritance.get();
    PROCESS_INFORMATION created{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                          environment.data(), systemFolder.c_str(), &startup.StartupInfo, &created)) {
        return NotStarted(LastErrorOrFailure());
    }
    base::UniqueHandle process(created.hProcess);
    base::UniqueHandle thread(created.hThread);
    thread.reset();
    nullDevice.reset();  // the tool holds its own copy

    ToolRun run;
    if (::WaitForSingleObject(process.get(), limitMs) == WAIT_OBJECT_0) {
        run.ended = true;
        if (!::GetExitCodeProcess(process.get(), &run.exitCode)) {
            run.exitCode = LastErrorOrFailure();
        }
        return run;
    }
    // Past the limit (or the wait failed): the tool is ended rather than left running elevated
    // with nobody waiting for it, and given a moment to let go of its files.
    (void)::TerminateProcess(process.get(), ERROR_TIMEOUT);  // it may have ended meanwhile
    (void)::WaitForSingleObject(process.get(), kEndWaitMs);  // what is left is left
    return run;
}

}  // namespace system_tool
