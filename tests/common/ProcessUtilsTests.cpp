/*
 * Checks that a process is found by its exact executable name and that a program can be launched
 * in the caller's session or for the console user. The launch tests start process_probe.exe beside
 * the test program and poll for the marker file it writes, so an old marker has to be deleted
 * before each launch that waits for one. The fixture sets a variable in the launcher's environment
 * that the marker must show as absent. A vectored exception handler collects debugger output, so
 * that the messages of the two uses can be compared.
 */
#include "TestText.h"
#include "common/ProcessUtils.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring OwnFileName() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path);
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // returned.
    return full.substr(full.find_last_of(L'\\') + 1);
}

using testsupport::Narrow;


TEST(IsProcessRunning, MatchesTheExecutableNameExactly) {
    const std::wstring own = OwnFileName();
    // The near misses below are spelled out from this name. Under another executable name they
    // would be false for the wrong reason and prove nothing.
    ASSERT_EQ(own, L"common_tests.exe");
    const struct {
        std::wstring name;
        bool expected;
    } cases[] = {
        {own, true},
        {L"COMMON_TESTS.EXE", false},
        {L"Common_tests.exe", false},
        {L"common_tests", false},
        {L"common_tests.ex", false},
        {L"ommon_tests.exe", false},
        {testsupport::ProgramFolderWithSlash() + own, false},
        {L"", false},
        {L"VelquoraSSDServer.exe", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(Narrow(entry.name));
        EXPECT_EQ(IsProcessRunning(entry.name.c_str()), entry.expected);
        // The narrow overload must give the same answer as the wide one for each row, including
        // the empty name and the full path.
        EXPECT_EQ(IsProcessRunning(Narrow(entry.name).c_str()), entry.expected);
    }
}

class LaunchAsUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe writes its marker beside itself, which is the test program's own folder. A
        // marker left by an earlier run would be taken for the new one.
        markerPath = testsupport::ProgramFolderWithSlash() + L"process_probe.marker";
        ::DeleteFileW(markerPath.c_str());
        ::SetEnvironmentVariableW(L"VELQUORA_LAUNCHER_ONLY", L"launcher");
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"VELQUORA_LAUNCHER_ONLY", nullptr);
        ::DeleteFileW(markerPath.c_str());
    }

    // The probe's lines: session, current folder, desktop; empty when it never wrote them.
    std::string WaitForMarker() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // The probe renames its finished file to this name, so the first open that succeeds
            // finds all the lines and no second read is needed.
            FILE* file = _wfopen(markerPath.c_str(), L"rb");
            if (file != nullptr) {
                std::string content;
                char buffer[512];
                // fread gives 0 both at the end and on an error; either ends the loop with what
                // was read so far.
                for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                    content.append(buffer, read);
                }
                std::fclose(file);
                return content;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    std::wstring markerPath;
};

// The launched program gets the user environment of its token, not the launcher's own: a
// variable set only in the launcher's environment is absent there ("-"). Started in the
// caller's session it keeps the caller's current folder; started for the console user it starts
// in the system folder, not in one the service happened to be in.
std::string ExpectedMarker(DWORD session, bool consoleSession = false) {
    char currentFolder[MAX_PATH] = {};
    if (consoleSession) {
        ::GetSystemDirectoryA(currentFolder, MAX_PATH);
    } else {
        ::GetCurrentDirectoryA(MAX_PATH, currentFolder);
    }
    // For session 1 and the folder C:\work this gives "1\nC:\work\nwinsta0\default\n-\n", the
    // order in which the probe writes its lines.
    return std::to_string(session) + "\n" + currentFolder + "\nwinsta0\\default\n-\n";
}

TEST_F(LaunchAsUserTest, StartsTheProgramInTheCallersSessionAndFolder) {
    wchar_t commandLine[260] = {};
    std::wstring probe = testsupport::ProgramFolderWithSlash() + L"process_probe.exe";
    // copy adds no terminator; the zeroed array supplies it, so the path must be shorter than 260
    // characters.
    probe.copy(commandLine, probe.size());
    ASSERT_TRUE(LaunchAsUser(commandLine, false));
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    EXPECT_EQ(WaitForMarker(), ExpectedMarker(session));
}

TEST_F(LaunchAsUserTest, NarrowFormStartsTheProgramToo) {
    char commandLine[260] = {};
    std::string probe = Narrow(testsupport::ProgramFolderWithSlash()) + "process_probe.exe";
    probe.copy(commandLine, probe.size());
    ASSERT_TRUE(LaunchAsUser(commandLine, false));
    EXPECT_FALSE(WaitForMarker().empty());
}

TEST_F(LaunchAsUserTest, ConsoleSessionUseStartsAsTheConsoleUser) {
    char commandLine[260] = {};
    std::string probe = Narrow(testsupport::ProgramFolderWithSlash()) + "process_probe.exe";
    probe.copy(commandLine, probe.size());
    // Read before the launch, as the session the probe is expected to report.
    DWORD consoleSession = ::WTSGetActiveConsoleSessionId();
    ASSERT_TRUE(LaunchAsUser(commandLine, true));
    EXPECT_EQ(WaitForMarker(), ExpectedMarker(consoleSession, true));
}

TEST_F(LaunchAsUserTest, AMissingProgramGivesFalseAndLeavesNoHandleOpen) {
    // One failing launch runs before the count, so handles that a first call opens and the process
    // keeps are not taken for a leak.
    wchar_t warmUp[260] = L"C:\\no such folder\\missing.exe";
    ASSERT_FALSE(LaunchAsUser(warmUp, false));
    DWORD before = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &before)) {
        GTEST_SKIP() << "this system does not count process handles";
    }
    // Four failing launches, wide and narrow for each use: one handle left open per call would
    // raise the count by 4.
    for (bool consoleSession : {false, true}) {
        wchar_t wide[260] = L"C:\\no such folder\\missing.exe";
        char narrow[260] = "C:\\no such folder\\missing.exe";
        EXPECT_FALSE(LaunchAsUser(wide, consoleSession));
        EXPECT_FALSE(LaunchAsUser(narrow, consoleSession));
    }
    DWORD after = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
    EXPECT_EQ(after, before);
}

TEST_F(LaunchAsUserTest, ASuccessfulLaunchKeepsNoHandleOfTheNewProcess) {
    wchar_t commandLine[260] = {};
    std::wstring probe = testsupport::ProgramFolderWithSlash() + L"process_probe.exe";
    probe.copy(commandLine, probe.size());
    ASSERT_TRUE(LaunchAsUser(commandLine, false));
    // The first launch serves as the warm-up. Its marker must arrive and be deleted before the
    // second launch, or the second wait could be answered by the first probe.
    ASSERT_FALSE(WaitForMarker().empty());
    ::DeleteFileW(markerPath.c_str());
    DWORD before = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &before)) {
        GTEST_SKIP() << "this system does not count process handles";
    }
    ASSERT_TRUE(LaunchAsUser(commandLine, false));
    ASSERT_FALSE(WaitForMarker().empty());
    DWORD after = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
    EXPECT_EQ(after, before);
}

// Collects what the process writes to the debugger output: OutputDebugStringA raises
// DBG_PRINTEXCEPTION_C, which a vectored handler sees before the system handles it.
class DebugOutputCapture {
public:
    // The static pointer is set before the handler is registered and cleared after it is removed,
    // so the handler has a list to write to for as long as it is installed. Only one capture may
    // live at a time, since a second one would redirect the pointer.
    DebugOutputCapture() {
        lines_ = &captured_;
        handler_ = ::AddVectoredExceptionHandler(1, &Inspect);
    }
    ~DebugOutputCapture() {
        if (handler_ != nullptr) {
            ::RemoveVectoredExceptionHandler(handler_);
        }
        lines_ = nullptr;
    }
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    [[nodiscard]] bool installed() const noexcept { return handler_ != nullptr; }
    [[nodiscard]] const std::vector<std::string>& lines() const noexcept { return captured_; }

private:
    // Static, because Windows calls it without an object. The second exception parameter is the
    // address of the narrow text, which is copied at once because it belongs to the caller of
    // OutputDebugStringA.
    static LONG CALLBACK Inspect(EXCEPTION_POINTERS* pointers) {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        if (lines_ != nullptr && record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 &&
            record->ExceptionInformation[1] != 0) {
            lines_->emplace_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
        }
        // The search goes on, so the system still handles the debug output as usual.
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static inline std::vector<std::string>* lines_ = nullptr;
    std::vector<std::string> captured_;
    void* handler_ = nullptr;
};

// Shows that the capture works at all; otherwise the rows below that expect no lines would pass
// with a handler that sees nothing.
TEST(DebugOutputCapture, SeesTheProcesssOwnDebugOutput) {
    DebugOutputCapture capture;
    ASSERT_TRUE(capture.installed());
    ::OutputDebugStringA("probe line\r\n");
    ASSERT_EQ(capture.lines(), std::vector<std::string>{"probe line\r\n"});
}

TEST_F(LaunchAsUserTest, OnlyTheServicesUseWritesTheOutcomeToTheDebugger) {
    const std::string probe = Narrow(testsupport::ProgramFolderWithSlash()) + "process_probe.exe";
    const std::string missing = "C:\\no such folder\\missing.exe";
    const struct {
        const std::string* program;
        bool consoleSession;
        bool expectedResult;
        std::vector<std::string> expectedLines;
    } cases[] = {
        {&probe, false, true, {}},
        {&missing, false, false, {}},
        {&probe, true, true, {"CreateProcessAsUser OK!\r\n"}},
        {&missing, true, false, {"CreateProcessAsUser FAILD!\r\n"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(*entry.program + (entry.consoleSession ? " (console session)" : " (own session)"));
        ::DeleteFileW(markerPath.c_str());
        char commandLine[260] = {};
        entry.program->copy(commandLine, entry.program->size());
        // A new capture for each row, so lines of an earlier launch are not counted again.
        DebugOutputCapture capture;
        ASSERT_TRUE(capture.installed());
        EXPECT_EQ(LaunchAsUser(commandLine, entry.consoleSession), entry.expectedResult);
        EXPECT_EQ(capture.lines(), entry.expectedLines);
        if (entry.expectedResult) {
            // Waiting here also keeps a late marker of this row from appearing after the next row
            // has deleted the file.
            EXPECT_FALSE(WaitForMarker().empty()) << "the program ran";
        }
    }
}

}  // namespace
