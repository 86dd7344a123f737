#pragma once

#include "WaitBounds.h"
#include "base/Win32Handles.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// CreateProcessW, tried again a few times when the start is refused: under Wine a start now and
// then fails at once on an otherwise sound call. Each refusal is written to standard error with
// its error code; after the last one the last error is left for the caller.
[[nodiscard]] bool CreateProcessPatiently(const wchar_t* application, wchar_t* commandLine, bool inheritHandles,
                                          DWORD creationFlags, STARTUPINFOW* startup, PROCESS_INFORMATION* process);

// Exit codes of a run that gave none of the program's own.
inline constexpr DWORD kProgramNotStarted = 0xFFFFFFFF;
inline constexpr DWORD kProgramTimedOut = 0xDEAD;  // ended by the run when its time was up

// What a program printed and how it ended.
struct ProcessResult {
    DWORD exitCode = kProgramNotStarted;
    std::string output;  // standard output, line ends as "\n"
    std::string errors;  // standard error; why it did not start when it did not
};

struct CapturedRunOptions {
    // Piped to the program, then the end of the data; without, it is handed no input. The
    // program runs without a console either way.
    std::optional<std::string> standardInput;
    DWORD timeoutMs = kProgramEndsMs;
    // This thread's windows handle their messages while the program runs (a broadcast it sends
    // to them is answered, not timed out).
    bool pumping = false;
};

// A program started with its outputs captured, running while the test goes on; Finish waits for
// its end and collects what it printed (with options.pumping, this thread's windows handle their
// messages while Finish waits). Its time (options.timeoutMs) counts from its start: a program that
// outlives it, or that is still running when its run is dropped, is ended with kProgramTimedOut.
class CapturedRun {
public:
    CapturedRun(CapturedRun&& other) noexcept;
    CapturedRun& operator=(CapturedRun&& other) noexcept;
    CapturedRun(const CapturedRun&) = delete;
    CapturedRun& operator=(const CapturedRun&) = delete;
    ~CapturedRun();

    // Whether the program has not ended yet.
    [[nodiscard]] bool Running() const;
    // Waits for the program's end and returns how it ended and what it printed; a second call
    // returns the same.
    [[nodiscard]] ProcessResult Finish();

private:
    friend CapturedRun StartCaptured(const std::wstring& program, const std::wstring& arguments,
                                     const CapturedRunOptions& options);
    CapturedRun() = default;
    void End() noexcept;

    base::UniqueHandle process_;
    base::UniqueFileHandle output_;
    base::UniqueFileHandle errors_;
    std::wstring stem_;  // the capture files' path without ".out" and ".err"
    std::wstring commandLine_;
    ULONGLONG deadline_ = 0;
    bool pumping_ = false;
    bool finished_ = false;
    ProcessResult result_;
};

// Starts `program` (a full path) with `arguments` and returns at once; see CapturedRun.
[[nodiscard]] CapturedRun StartCaptured(const std::wstring& program, const std::wstring& arguments,
                                        const CapturedRunOptions& options = {});

// StartCaptured, then Finish: runs the program and waits for it, capturing both of its outputs.
[[nodiscard]] ProcessResult RunCaptured(const std::wstring& program, const std::wstring& arguments,
                                        const CapturedRunOptions& options = {});

// StartCaptured and RunCaptured on a program beside the test program, each argument quoted as
// needed.
[[nodiscard]] CapturedRun StartBesideTest(const std::wstring& name, const std::vector<std::string>& arguments,
                                          const CapturedRunOptions& options = {});
[[nodiscard]] ProcessResult RunBesideTest(const std::wstring& name, const std::vector<std::string>& arguments,
                                          const CapturedRunOptions& options = {});

// The whole text of an open file from its start, its CR LF line ends read as "\n".
[[nodiscard]] std::string ReadWholeText(HANDLE file);

// Arguments as one command-line tail, each quoted when it needs to be.
[[nodiscard]] std::wstring JoinArguments(const std::vector<std::string>& arguments);

}  // namespace testsupport
