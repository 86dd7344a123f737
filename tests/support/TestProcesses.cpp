#include "TestProcesses.h"

#include "TestFolders.h"
#include "TestSupport.h"
#include "TestText.h"

#include "base/Win32Handles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

namespace testsupport {

bool CreateProcessPatiently(const wchar_t* application, wchar_t* commandLine, bool inheritHandles,
                            DWORD creationFlags, STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(application, commandLine, nullptr, nullptr, inheritHandles ? TRUE : FALSE, creationFlags,
                             nullptr, nullptr, startup, process)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        std::fprintf(stderr, "process start refused (attempt %d of %d, error %lu)\n", attempt, kAttempts,
                     static_cast<unsigned long>(error));
        if (attempt == kAttempts) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(200);
    }
}

namespace {

std::atomic<int> g_captureCounter{0};

std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    for (wchar_t c : argument) {
        if (c == L'"') {
            quoted += L'\\';
        }
        quoted += c;
    }
    return quoted + L"\"";
}

// Files rather than pipes take the outputs: nothing has to read them while the program runs, and
// a grandchild that keeps a copy open cannot hold the run up.
HANDLE CreateCaptureFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// A pipe whose read end a child inherits as its standard input, holding `input` and then the end
// of the data: the write end is closed before the child starts, so the child never holds it.
base::UniqueHandle InputPipe(const std::string& input, std::string& error) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, static_cast<DWORD>(input.size() + 4096))) {
        error = "the input pipe could not be created, error " + std::to_string(::GetLastError());
        return {};
    }
    base::UniqueHandle reader(readEnd);
    base::UniqueHandle writer(writeEnd);
    ::SetHandleInformation(writer.get(), HANDLE_FLAG_INHERIT, 0);  // no other child may keep it open
    DWORD written = 0;
    if (!input.empty() && (!::WriteFile(writer.get(), input.data(), static_cast<DWORD>(input.size()), &written,
                                        nullptr) || written != input.size())) {
        error = "the input could not be written, error " + std::to_string(::GetLastError());
        return {};
    }
    return reader;
}

// Waits for a process; with `pumping`, this thread's windows keep handling their messages, and a
// WM_QUIT among them is posted again once the wait is over, for the test's own loop.
bool WaitForProcess(HANDLE process, DWORD timeoutMs, bool pumping) {
    if (!pumping) {
        return ::WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    }
    bool quit = false;
    bool ended = false;
    bool refused = false;
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (ULONGLONG now = ::GetTickCount64(); now < end; now = ::GetTickCount64()) {
        const DWORD result =
            ::MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        if (result == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (result == WAIT_OBJECT_0 + 1) {
            quit = PumpMessages() || quit;
        } else if (result != WAIT_TIMEOUT) {
            // Not an answer the wait should give: said once, and the process asked again after a
            // pause, so that a passing refusal of the wait never ends a program still working.
            if (!refused) {
                std::fprintf(stderr, "waiting for a process gave %lu (error %lu); waiting on\n",
                             static_cast<unsigned long>(result), static_cast<unsigned long>(::GetLastError()));
                refused = true;
            }
            ::Sleep(50);
        }
    }
    if (!ended) {
        ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    }
    if (quit) {
        ::PostQuitMessage(0);
    }
    return ended;
}

}  // namespace

std::wstring JoinArguments(const std::vector<std::string>& arguments) {
    std::wstring joined;
    for (const std::string& argument : arguments) {
        if (!joined.empty()) {
            joined += L' ';
        }
        joined += QuoteArgument(Wide(argument));
    }
    return joined;
}

CapturedRun StartCaptured(const std::wstring& program, const std::wstring& arguments,
                          const CapturedRunOptions& options) {
    CapturedRun run;
    run.pumping_ = options.pumping;
    run.commandLine_ = program + L" " + arguments;
    run.deadline_ = ::GetTickCount64() + options.timeoutMs;
    std::wstring commandLine = QuoteArgument(program);
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    wchar_t temporary[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temporary);
    run.stem_ = std::wstring(temporary) + L"captured-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(g_captureCounter++);
    run.output_.reset(CreateCaptureFile(run.stem_ + L".out"));
    run.errors_.reset(CreateCaptureFile(run.stem_ + L".err"));
    if (!run.output_ || !run.errors_) {
        run.result_.errors = "capture files could not be created, error " + std::to_string(::GetLastError());
        run.finished_ = true;
        return run;
    }
    base::UniqueHandle input;
    if (options.standardInput) {
        input = InputPipe(*options.standardInput, run.result_.errors);
        if (!input) {
            run.finished_ = true;
            return run;
        }
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = run.output_.get();
    startup.hStdError = run.errors_.get();
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    // No console: the outputs are files and the input a pipe or nothing, and under Wine every
    // console costs a console host process of its own.
    if (!CreateProcessPatiently(program.c_str(), writable.data(), true, DETACHED_PROCESS, &startup, &process)) {
        run.result_.errors = "the program could not be started, error " + std::to_string(::GetLastError());
        run.finished_ = true;
        return run;
    }
    run.process_.reset(process.hProcess);
    base::UniqueHandle threadHandle(process.hThread);  // closed: the process's handle says when it ends
    return run;
}

CapturedRun::CapturedRun(CapturedRun&& other) noexcept
    : process_(std::move(other.process_)),
      output_(std::move(other.output_)),
      errors_(std::move(other.errors_)),
      stem_(std::exchange(other.stem_, {})),  // the capture files go with the run
      commandLine_(std::move(other.commandLine_)),
      deadline_(other.deadline_),
      pumping_(other.pumping_),
      finished_(other.finished_),
      result_(std::move(other.result_)) {}

CapturedRun& CapturedRun::operator=(CapturedRun&& other) noexcept {
    if (this != &other) {
        End();
        process_ = std::move(other.process_);
        output_ = std::move(other.output_);
        errors_ = std::move(other.errors_);
        stem_ = std::exchange(other.stem_, {});
        commandLine_ = std::move(other.commandLine_);
        deadline_ = other.deadline_;
        pumping_ = other.pumping_;
        finished_ = other.finished_;
        result_ = std::move(other.result_);
    }
    return *this;
}

CapturedRun::~CapturedRun() { End(); }

void CapturedRun::End() noexcept {
    if (process_ && !finished_) {
        // A program the test no longer waits for must not outlive it.
        ::TerminateProcess(process_.get(), kProgramTimedOut);
        ::WaitForSingleObject(process_.get(), kProcessGoesMs);
    }
    process_.reset();
    output_.reset();
    errors_.reset();
    if (!stem_.empty()) {
        ::DeleteFileW((stem_ + L".out").c_str());
        ::DeleteFileW((stem_ + L".err").c_str());
        stem_.clear();
    }
}

bool CapturedRun::Running() const {
    return !finished_ && process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

ProcessResult CapturedRun::Finish() {
    if (finished_) {
        return result_;
    }
    const ULONGLONG now = ::GetTickCount64();
    const DWORD left = deadline_ > now ? static_cast<DWORD>(deadline_ - now) : 0;
    if (!WaitForProcess(process_.get(), left, pumping_)) {
        // A program that waits for input it never gets must not outlive the test.
        std::fprintf(stderr, "still running when its time was up, and ended: %s\n", Narrow(commandLine_).c_str());
        ::TerminateProcess(process_.get(), kProgramTimedOut);
        ::WaitForSingleObject(process_.get(), kProcessGoesMs);
    }
    ::GetExitCodeProcess(process_.get(), &result_.exitCode);
    result_.output = ReadWholeText(output_.get());
    result_.errors = ReadWholeText(errors_.get());
    finished_ = true;
    End();
    return result_;
}

ProcessResult RunCaptured(const std::wstring& program, const std::wstring& arguments,
                          const CapturedRunOptions& options) {
    return StartCaptured(program, arguments, options).Finish();
}

CapturedRun StartBesideTest(const std::wstring& name, const std::vector<std::string>& arguments,
                            const CapturedRunOptions& options) {
    return StartCaptured(ProgramFolderWithSlash() + name, JoinArguments(arguments), options);
}

ProcessResult RunBesideTest(const std::wstring& name, const std::vector<std::string>& arguments,
                            const CapturedRunOptions& options) {
    return RunCaptured(ProgramFolderWithSlash() + name, JoinArguments(arguments), options);
}

std::string ReadWholeText(HANDLE file) {
    std::string text;
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    // Console output of the programs ends lines with CR LF.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace testsupport
