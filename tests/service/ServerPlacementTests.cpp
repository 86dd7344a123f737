// The service runs only as the program folder's server: the path rules, the texts that say so,
// and the real program against the real Service Control Manager of the test's own Wine prefix:
// started by hand from elsewhere, a registration that names another program, the SCM starting
// a program elsewhere.

#include "TestText.h"
#include "ProgramRun.h"
#include "TestSupport.h"
#include "common/ChineseMessageBox.h"
#include "UnixLinks.h"
#include "common/ProgramFolder.h"
#include "common/ServiceRegistration.h"
#include "service/ServerPath.h"
#include "service/ServiceHost.h"
#include "service/ServiceTexts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::kServiceName;

using namespace testsupport;

// Another folder, with a blank, that an ordinary user could have made.
constexpr const char* kElsewhere = "C:\\Velquora Elsewhere";
constexpr DWORD kServiceTimeoutMs = testsupport::kServiceStateMs;
// Time enough for a program that was wrongly started to show itself.
constexpr DWORD kQuietWaitMs = 2000;

// Returned without quotes, as the file functions want it; where it serves as a command line the
// caller adds them, since the folder's name holds a blank.
std::string ElsewhereServer() { return std::string(kElsewhere) + "\\VelquoraSSDServer.exe"; }
std::string QuotedInstalledServer() { return QuotedPath(InstalledServerPath()); }
// The tests compare this string with the registration after a run, so it must come out the same at
// every call.
std::string ForeignServiceCommand() { return QuotedPath(ProgramFolder() + "standin.exe") + " --service probe"; }
// The file whose presence tells that the marker library in that folder was loaded. It outlives the
// process that loaded it, so a test deletes an old one before it looks for a new one.
std::string MarkerBeside(const std::string& folder) { return folder + "\\JMUsbDll.dll.loaded"; }

using testsupport::Narrow;

// Formats the program's own text just as the box is expected to show it; the cast gives "%d" the
// int it reads.
std::string NotCorrectedText(DWORD error) {
    char text[1000] = {};
    std::snprintf(text, sizeof text, service_texts::kRegistrationNotCorrected, static_cast<int>(error));
    return text;
}

// --- The path rules -------------------------------------------------------------------------

TEST(ServerPath, OnlyTheProgramFolderServerItselfIsThatProgram) {
    struct Case {
        const wchar_t* path;
        bool expected;
    };
    const Case cases[] = {
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", true},
        {L"c:\\programdata\\HALVENMOOR\\velquorassd\\velquorassdserver.EXE", true},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSD.exe", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\sub\\VelquoraSSDServer.exe", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD2\\VelquoraSSDServer.exe", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\..\\VelquoraSSD\\VelquoraSSDServer.exe", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe.", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe ", false},
        {L"C:\\PROGRA~3\\HALVEN~1\\VELQUO~1\\VELQUO~1.EXE", false},
        {L"\\\\?\\C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", false},
        {L"D:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", false},
        {L"E:\\windows\\VelquoraSSDServer.exe", false},
        // A full-width S (U+FF33): another file that a narrow form may show as ours.
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\Velquora\xFF33SDServer.exe", false},
        {L"VelquoraSSDServer.exe", false},
        {L"", false},
    };
    // The first row is also the exact spelling the program gives for its own path, letter case
    // included.
    EXPECT_EQ(server_path::ProgramFolderServer(), cases[0].path);
    for (const Case& item : cases) {
        EXPECT_EQ(server_path::IsProgramFolderServer(item.path), item.expected) << Narrow(item.path, CP_UTF8);
    }
}

TEST(ServerPath, ARegistrationNamesItOnlyQuotedWithNothingAfter) {
    struct Case {
        const wchar_t* binaryPath;
        bool expected;
    };
    // Accepted is a quote, the server's path and a quote, and nothing around them. An unquoted
    // path, an argument or even one blank behind the closing quote is refused. The last rows are
    // the short inputs: a single quote must not pass for both the opening and the closing one.
    const Case cases[] = {
        {L"\"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe\"", true},
        {L"\"c:\\programdata\\halvenmoor\\velquorassd\\VELQUORASSDSERVER.exe\"", true},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", false},
        {L"\"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe\" --service", false},
        {L"\"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe\" ", false},
        {L" \"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe\"", false},
        {L"\"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", false},
        {L"\"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\\"VelquoraSSDServer.exe\"", false},
        {L"\"C:\\Velquora Elsewhere\\VelquoraSSDServer.exe\"", false},
        {L"\"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\Velquora\xFF33SDServer.exe\"", false},
        {L"\"\"", false},
        {L"\"", false},
        {L"", false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(server_path::IsProgramFolderServerCommand(item.binaryPath), item.expected)
            << Narrow(item.binaryPath, CP_UTF8);
    }
}

// --- The texts ------------------------------------------------------------------------------

TEST(ServerPlacementTexts, AreTheChineseTextsInCodePage936) {
    struct Case {
        const char* bytes;
        const wchar_t* text;
    };
    const Case cases[] = {
        {service_texts::kRegistrationNotCorrected, L"服务注册的程序不在程序文件夹中，未能更正，服务未启动。错误码：%d"},
    };
    for (const Case& item : cases) {
        // Compared byte by byte against a conversion made here, so a text saved in another
        // encoding fails even if it looks right in an editor.
        EXPECT_EQ(std::string(item.bytes), Narrow(item.text, 936)) << Narrow(item.text, CP_UTF8);
        // What the box shows.
        EXPECT_EQ(WideFromChinese(item.bytes), item.text) << Narrow(item.text, CP_UTF8);
    }
    // The error code is the text's one conversion.
    const std::string notCorrected = NotCorrectedText(ERROR_SERVICE_MARKED_FOR_DELETE);
    // ERROR_SERVICE_MARKED_FOR_DELETE is 1072, and the number ends the text, so its last four
    // characters must be those digits.
    EXPECT_EQ(notCorrected.substr(notCorrected.size() - 4), "1072");
}

TEST(ServerPlacementTexts, NameTheProgramFolderUnderTheSystemsProgramData) {
    struct Case {
        const char* format;
        const wchar_t* text;  // with the folder below
    };
    // A system whose ProgramData is on another volume.
    const std::string folder = "D:\\Data\\Halvenmoor\\VelquoraSSD";
    const Case cases[] = {
        {service_texts::kOnlyFromProgramFolder, L"服务程序只能从程序文件夹运行：D:\\Data\\Halvenmoor\\VelquoraSSD"},
        {service_texts::kProgramFolderNotOurs,
         L"程序文件夹不是由本软件建立的，未安装服务：D:\\Data\\Halvenmoor\\VelquoraSSD"},
        {service_texts::kProgramFolderNotOursServiceDisabled,
         L"程序文件夹不是由本软件建立的，服务已停止并禁用：D:\\Data\\Halvenmoor\\VelquoraSSD"},
    };
    for (const Case& item : cases) {
        const std::string bytes = service_texts::FormatWithFolder(item.format, folder);
        // The expected text is converted with the folder already in it, so this checks both the
        // wording and the place where the folder goes.
        EXPECT_EQ(bytes, Narrow(item.text, 936)) << Narrow(item.text, CP_UTF8);
        EXPECT_EQ(WideFromChinese(bytes.c_str()), item.text) << Narrow(item.text, CP_UTF8);
    }
}

// --- The real program and the real SCM ------------------------------------------------------

// What a box showed while it was open.
struct SeenBox {
    MessageBoxView view;
    // Has to be asked while the box is open; once it is answered its window is gone and has no
    // owner to tell of.
    bool hasOwner = false;
};

// Each test begins with no service registered, the server in its program folder and a second copy
// of it elsewhere. The service, the processes and the folder elsewhere are cleared at both ends,
// as a run that broke off may have left them behind.
class ServerPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        TerminateProcessesNamed("standin.exe");
        // Before the server is placed: a running service holds its program file, which then could
        // not be replaced.
        ASSERT_TRUE(RemoveService(kServiceName)) << "a service of that name is left from before";
        ASSERT_TRUE(PlaceServerInProgramFolder());
        // The old folder goes whole, so a marker file from an earlier run cannot be taken for a
        // load in this one.
        RemoveTree(kElsewhere);
        ASSERT_TRUE(CreateFolders(kElsewhere));
        ASSERT_TRUE(::CopyFileA((ProgramFolder() + "VelquoraSSDServer.exe").c_str(), ElsewhereServer().c_str(), FALSE));
        // A library beside the copy elsewhere that tells when anything loads it.
        markerBuilt_ = EntryExists(Wide(ProgramFolder() + "library_marker.dll"));
        // The marker library is optional. Without it the other checks still run, and those on
        // loading are left out, not counted as passed.
        if (markerBuilt_) {
            ASSERT_TRUE(::CopyFileA((ProgramFolder() + "library_marker.dll").c_str(),
                                    (std::string(kElsewhere) + "\\JMUsbDll.dll").c_str(), FALSE));
        }
    }
    void TearDown() override {
        TerminateProcessesNamed("standin.exe");
        EXPECT_TRUE(RemoveService(kServiceName));
        // Looked at after each test and before the folder is removed, since the removal would take
        // the marker file with it.
        if (markerBuilt_) {
            EXPECT_FALSE(EntryExists(Wide(MarkerBeside(kElsewhere)))) << "a library beside the copy elsewhere was loaded";
        }
        // A service can be gone from the SCM while its process is still ending, and a running
        // program's file cannot be deleted; so the processes are awaited before the folder goes.
        EXPECT_TRUE(WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, testsupport::kProcessGoesMs));
        RemoveTree(kElsewhere);
        ::DeleteFileA((ProgramFolder() + "standin.exe.env").c_str());
    }

    // Runs a copy of the server by hand; every box is answered with OK and kept as it was seen.
    static ProgramRun RunByHand(const std::string& program, std::vector<SeenBox>& seen) {
        return RunProgramAnsweringBoxes(QuotedPath(program), [&seen](const MessageBoxView& box) {
            // Recorded before OK is pressed, because both the view and the owner come from a
            // window that closes with the answer. `seen` is the caller's and has to live until the
            // run returns.
            seen.push_back({box, ::GetWindow(box.window, GW_OWNER) != nullptr});
            return PressOk(box);
        });
    }

    // A failed assertion leaves this function only, not the test that called it; a caller that
    // goes on has to ask HasFatalFailure.
    static void InstallRunningFromProgramFolder() {
        std::vector<SeenBox> seen;
        ProgramRun run = RunByHand(InstalledServerPath(), seen);
        ASSERT_TRUE(run.ended);
        // The message behind the assertion is built only when it fails, that is when there is a
        // first box to quote.
        ASSERT_TRUE(seen.empty()) << seen.front().view.text;
        ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, kServiceTimeoutMs));
    }

    // Starts the service through the SCM, as at system start; the SCM's answer.
    static DWORD StartDirectly() {
        base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_START));
        // One check serves both handles: without a manager the service cannot be opened either.
        // The error is read before the handles are closed on the way out, as closing might change
        // it.
        if (!service) {
            return ::GetLastError();
        }
        return ::StartServiceA(service.get(), 0, nullptr) ? ERROR_SUCCESS : ::GetLastError();
    }

    // The service runs, as the program folder's server.
    static void ExpectRunningFromProgramFolder() {
        // Comes first because a service that does not run has no process whose image could be
        // looked at.
        ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, kServiceTimeoutMs));
        // The registration must match to the letter, quotes included; the path of the running
        // image may differ in letter case.
        EXPECT_EQ(ServiceBinaryPath(kServiceName), QuotedInstalledServer());
        EXPECT_STRCASEEQ(ProcessImagePath(ServiceProcessId(kServiceName)).c_str(), InstalledServerPath().c_str());
    }

    // Set by SetUp for each test; tests that rest on the marker skip themselves when it is false.
    bool markerBuilt_ = false;
};

// Brings the service into four different states, runs the copy elsewhere by hand, and demands one
// box with the reason and afterwards the same state, registration and process as before.
TEST_F(ServerPlacementTest, StartedByHandElsewhereSaysSoAndRegistersStartsAndStopsNothing) {
    struct Case {
        const char* name;
        // Runs inside the loop, after the service of the case before is gone. Its assertions
        // return from the lambda alone, hence the question for a fatal failure behind the call.
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no service", [] {}},
        {"ours running", [] { InstallRunningFromProgramFolder(); }},
        {"ours stopped",
         [] {
             InstallRunningFromProgramFolder();
             SERVICE_STATUS status{};
             base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
             base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_STOP));
             // The SCM may answer while the service is still stopping, so the stopped state is
             // awaited; otherwise the picture taken before the run could show a state that changes
             // by itself.
             ASSERT_TRUE(service && ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
             ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, kServiceTimeoutMs));
         }},
        {"registered for this copy, stopped",
         [] { ASSERT_TRUE(CreateTestService(kServiceName, QuotedPath(ElsewhereServer()))); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(RemoveService(kServiceName));
        // The count at the end of a case covers every process of this name, so one still ending
        // from the case before would spoil it.
        ASSERT_TRUE(WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, testsupport::kProcessGoesMs));
        item.prepare();
        if (HasFatalFailure()) {
            return;
        }
        // State, registration and process id are taken together here and compared one by one after
        // the run.
        const ServiceQuery before = QueryService(kServiceName);
        const std::string pathBefore = ServiceBinaryPath(kServiceName);
        const DWORD processBefore = ServiceProcessId(kServiceName);

        std::vector<SeenBox> seen;
        ProgramRun run = RunByHand(ElsewhereServer(), seen);
        ASSERT_TRUE(run.ended);
        // A refusal is not told by the exit code, which is 0 here too; the box is what tells it.
        EXPECT_EQ(run.exitCode, 0u);
        // An assertion, as the box is read by index below; a second box would be a failure as
        // well.
        ASSERT_EQ(seen.size(), 1u);
        const MessageBoxView& box = seen[0].view;
        EXPECT_FALSE(seen[0].hasOwner);
        EXPECT_EQ(box.caption, kServiceName);
        const std::string expected = service_texts::FormatWithFolder(service_texts::kOnlyFromProgramFolder, kInstalledFolder);
        EXPECT_EQ(box.text, expected);
        // The bytes may be right and still be shown wrongly, so what the window holds as wide text
        // is compared too.
        EXPECT_EQ(box.wideText, WideFromChinese(expected.c_str()));
        EXPECT_TRUE(box.hasOk);
        EXPECT_FALSE(box.hasYes || box.hasNo || box.hasCancel);
        EXPECT_TRUE(box.hasIcon) << "the error icon";

        ::Sleep(kQuietWaitMs);
        const ServiceQuery after = QueryService(kServiceName);
        EXPECT_EQ(after.exists, before.exists);
        EXPECT_EQ(after.status.dwCurrentState, before.status.dwCurrentState);
        EXPECT_EQ(ServiceBinaryPath(kServiceName), pathBefore);
        // The same process id shows that a running service was not stopped and started again in
        // between; with no process it is 0 on both sides.
        EXPECT_EQ(ServiceProcessId(kServiceName), processBefore);
        // With ours running the service's own process is the one left; in the other three cases
        // none may be, neither the copy started by hand nor a service it started.
        EXPECT_EQ(CountProcessesNamed("VelquoraSSDServer.exe"), processBefore != 0 ? 1 : 0);
    }
}

TEST_F(ServerPlacementTest, AStaleRegistrationIsCorrectedByTheProgramFolderServerAndStarted) {
    // The second and third name the right program and are corrected all the same: what counts is
    // the exact command, the quoted path with nothing behind it.
    const std::string stale[] = {
        QuotedPath(ElsewhereServer()),          // an older build elsewhere
        InstalledServerPath(),                  // unquoted
        QuotedInstalledServer() + " --stale",  // with something after it
    };
    for (const std::string& binaryPath : stale) {
        SCOPED_TRACE(binaryPath);
        ASSERT_TRUE(RemoveService(kServiceName));
        ASSERT_TRUE(WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, testsupport::kProcessGoesMs));
        // Registered but not started, so a service found running below was started by the run.
        ASSERT_TRUE(CreateTestService(kServiceName, binaryPath));

        std::vector<SeenBox> seen;
        ProgramRun run = RunByHand(InstalledServerPath(), seen);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_TRUE(seen.empty()) << seen.front().view.text;
        // Running is not enough: the registration must now be the quoted path, and the process
        // must be the program folder's file.
        ExpectRunningFromProgramFolder();
    }
}

TEST_F(ServerPlacementTest, AnotherProgramRunningUnderTheNameIsStoppedAndReplaced) {
    ASSERT_TRUE(CreateTestService(kServiceName, ForeignServiceCommand()));
    ASSERT_EQ(StartDirectly(), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, kServiceTimeoutMs));
    const DWORD foreign = ServiceProcessId(kServiceName);
    ASSERT_NE(foreign, 0u);
    // Opened before the run for two reasons: the end of this very process can be awaited, and
    // while the handle is open its id cannot be given to another process, which makes the
    // comparison of ids at the end reliable.
    base::UniqueHandle foreignProcess(::OpenProcess(SYNCHRONIZE, FALSE, foreign));
    ASSERT_TRUE(foreignProcess);

    std::vector<SeenBox> seen;
    ProgramRun run = RunByHand(InstalledServerPath(), seen);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(seen.empty()) << seen.front().view.text;
    // The foreign program must really end; a changed registration alone would leave it running
    // under the old one.
    EXPECT_EQ(::WaitForSingleObject(foreignProcess.get(), testsupport::kProcessGoesMs), WAIT_OBJECT_0) << "the other program was stopped";
    ExpectRunningFromProgramFolder();
    EXPECT_NE(ServiceProcessId(kServiceName), foreign);
}

TEST_F(ServerPlacementTest, ARegistrationThatCannotBeCorrectedIsLeftStoppedAndReported) {
    ASSERT_TRUE(CreateTestService(kServiceName, ForeignServiceCommand()));
    // Marked for deletion while this handle keeps it: the SCM refuses any change to it.
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    // DELETE is needed for the marking, the right to query for reading the state at the end
    // through this same handle.
    base::UniqueServiceHandle held(::OpenServiceA(manager.get(), kServiceName, DELETE | SERVICE_QUERY_STATUS));
    ASSERT_TRUE(held);
    ASSERT_TRUE(::DeleteService(held.get())) << ::GetLastError();
    // Makes sure of the starting point: had the service gone at once, the server would find no
    // registration and the test would show something else.
    ASSERT_TRUE(QueryService(kServiceName).exists) << "the SCM keeps a service marked for deletion while it is open";

    std::vector<SeenBox> seen;
    ProgramRun run = RunByHand(InstalledServerPath(), seen);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(seen.size(), 1u);
    const MessageBoxView& box = seen[0].view;
    EXPECT_FALSE(seen[0].hasOwner);
    EXPECT_EQ(box.caption, kServiceName);
    // The SCM's own error must reach the user: the text ends in 1072, not in a general failure.
    EXPECT_EQ(box.text, NotCorrectedText(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_TRUE(box.hasOk);
    EXPECT_FALSE(box.hasYes || box.hasNo || box.hasCancel);
    EXPECT_TRUE(box.hasIcon) << "the error icon";

    ::Sleep(kQuietWaitMs);
    SERVICE_STATUS status{};
    // Asked through the handle held since before the run, so the answer is about this registration
    // and not about a new one of the same name.
    ASSERT_TRUE(::QueryServiceStatus(held.get(), &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    // Left as it was, and below: neither the program it names nor the server was started in its
    // place.
    EXPECT_EQ(ServiceBinaryPath(kServiceName), ForeignServiceCommand());
    EXPECT_EQ(CountProcessesNamed("standin.exe"), 0);
    EXPECT_EQ(CountProcessesNamed("VelquoraSSDServer.exe"), 0);
}

// Here the service is started through ServiceHost in the test's own process. Start must refuse
// with ERROR_BAD_PATHNAME what the path rule does not accept, and leave it stopped, without
// correcting it.
TEST_F(ServerPlacementTest, StartRefusesARegistrationThatNamesAnotherProgram) {
    struct Case {
        std::string binaryPath;
        bool starts;
    };
    // The same path in another letter case is still the program folder's server and has to start.
    std::string lowerCase = InstalledServerPath();
    for (char& c : lowerCase) {
        // tolower takes the value of an unsigned char; a plain char above 127 could be negative
        // and is outside what it accepts.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The third and fourth rows name the right file but lack the quotes or carry an argument, and
    // are refused like a foreign program.
    const Case cases[] = {
        {ForeignServiceCommand(), false},
        {QuotedPath(ElsewhereServer()), false},
        {InstalledServerPath(), false},
        {QuotedInstalledServer() + " --service", false},
        {QuotedPath(lowerCase), true},
        {QuotedInstalledServer(), true},
    };
    // One host serves the whole table while the service under its name is replaced, so each answer
    // has to come from the registration as it stands at that call.
    ServiceHost host(kServiceName);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.binaryPath);
        TerminateProcessesNamed("standin.exe");
        ASSERT_TRUE(RemoveService(kServiceName));
        ASSERT_TRUE(WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, testsupport::kProcessGoesMs));
        ASSERT_TRUE(CreateTestService(kServiceName, item.binaryPath));

        ::SetLastError(0xdeadbeef);
        const bool started = host.Start();
        // Read at once, before another call can change it. The value set before Start makes sure
        // that an error left from earlier cannot pass for the reason.
        const DWORD error = ::GetLastError();
        EXPECT_EQ(started, item.starts);
        if (item.starts) {
            EXPECT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, kServiceTimeoutMs));
            continue;
        }
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_PATHNAME));
        ::Sleep(kQuietWaitMs);
        // After the quiet wait, so that a start which only came late would be seen as well.
        EXPECT_EQ(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_EQ(CountProcessesNamed("standin.exe"), 0);
        EXPECT_EQ(CountProcessesNamed("VelquoraSSDServer.exe"), 0);
    }
}

// Has two halves. The first shows that the marker does appear when the program folder's service
// runs; without it, a missing marker in the second half would prove nothing.
TEST_F(ServerPlacementTest, TheServiceStartedElsewhereStopsBeforeItsWatcherLoadsAnything) {
    if (!markerBuilt_) {
        GTEST_SKIP() << "the marker library is not built";
    }
    // The program folder's service loads the library beside it: the marker is seen when loaded.
    const std::string installedLibrary = std::string(kInstalledFolder) + "\\JMUsbDll.dll";
    // Takes the place of the library that PlaceServerInProgramFolder puts there; it is put back
    // before the second half.
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "library_marker.dll").c_str(), installedLibrary.c_str(), FALSE));
    ::DeleteFileA(MarkerBeside(kInstalledFolder).c_str());
    ASSERT_TRUE(CreateTestService(kServiceName, QuotedInstalledServer()));
    ASSERT_EQ(StartDirectly(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(WaitFor([] { return EntryExists(Wide(MarkerBeside(kInstalledFolder))); }, kServiceTimeoutMs))
        << "the watcher of the program folder's service loads the library beside it";
    // The service has to be gone, and its process with it, before the library is put back: a
    // loaded library's file cannot be replaced.
    ASSERT_TRUE(RemoveService(kServiceName));
    ASSERT_TRUE(WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, testsupport::kProcessGoesMs));
    ::DeleteFileA(MarkerBeside(kInstalledFolder).c_str());
    ASSERT_TRUE(PlaceServerInProgramFolder());  // the emulator's library again

    // The same start of the copy elsewhere: stopped with its reason, nothing loaded.
    ASSERT_TRUE(CreateTestService(kServiceName, QuotedPath(ElsewhereServer())));
    // Wine answers the start of a service that stops at once with ERROR_SERVICE_REQUEST_TIMEOUT;
    // what counts is the state it ends in.
    const DWORD startAnswer = StartDirectly();
    EXPECT_TRUE(startAnswer == ERROR_SUCCESS || startAnswer == ERROR_SERVICE_REQUEST_TIMEOUT) << startAnswer;
    // A service that has not begun also reads as stopped, and one that reports its stop may still
    // have a process. So both are awaited here, and the exit code below shows that it did run and
    // why it ended.
    ASSERT_TRUE(WaitFor(
        [] {
            const ServiceQuery query = QueryService(kServiceName);
            return query.status.dwCurrentState == SERVICE_STOPPED &&
                   CountProcessesNamed("VelquoraSSDServer.exe") == 0;
        },
        kServiceTimeoutMs));
    // The reason the service itself gave to the SCM; a crash or a timeout would not leave this
    // code.
    EXPECT_EQ(QueryService(kServiceName).status.dwWin32ExitCode, static_cast<DWORD>(ERROR_BAD_PATHNAME));
    ::Sleep(kQuietWaitMs);
    // Looked at after a further wait with no process left, and here by name; TearDown asks the
    // same again for every test.
    EXPECT_FALSE(EntryExists(Wide(MarkerBeside(kElsewhere))));
}

// The program folder made by another user (world-writable stands for it: Wine keeps no owners)
// with the genuine server in it, held open by that user (read access, read sharing only) so that
// nobody can remove it.
class ForeignProgramFolderTest : public ServerPlacementTest {
protected:
    // The order matters: the base fixture needs a folder it can fill, so the server is placed
    // first, then the folder is opened to everyone, and the file is held last.
    void SetUp() override {
        ServerPlacementTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only; without this question
        // the folder would be changed on a half-made setup.
        if (HasFatalFailure()) {
            return;
        }
        if (!foreign_.Open()) {
            GTEST_SKIP() << "not under Wine: no mode bits to set";
        }
        // Makes sure that the program's own check sees the folder as foreign. If it did not, the
        // tests below would run against a folder that counts as ours.
        ASSERT_FALSE(program_folder::IsProgramFolderOurs());
        // Sharing for reading alone lets the server be read and run but refuses to have it
        // written, renamed or deleted while the handle is open.
        held_.reset(::CreateFileA(InstalledServerPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr));
        ASSERT_TRUE(held_);
    }
    void TearDown() override {
        // The reverse of SetUp: the handle goes first, since it would keep the server from being
        // replaced, then the folder's mode, and then the base fixture cleans up.
        held_.reset();
        foreign_.Restore();
        ServerPlacementTest::TearDown();
    }

    // Nothing runs from the folder, nothing under the service's name.
    static void ExpectNothingStarted() {
        ::Sleep(kQuietWaitMs);
        EXPECT_EQ(CountProcessesNamed("VelquoraSSDServer.exe"), 0);
        EXPECT_EQ(CountProcessesNamed("standin.exe"), 0);
        // Asks for "not running" and not for "stopped", because the case without a registration
        // has no service that could be stopped.
        EXPECT_NE(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    }

    testsupport::WorldWritableFolder foreign_{Wide(kInstalledFolder)};
    // Open from SetUp to TearDown, so the server cannot clear the folder away and make it anew
    // during a test.
    base::UniqueFileHandle held_;
};

// The genuine server, run from a folder that does not count as ours, may neither register nor
// start nor correct anything. A registration it finds is stopped and disabled, whatever program it
// names.
TEST_F(ForeignProgramFolderTest, TheServerStartedByHandRegistersStartsAndCorrectsNothingAndDisablesWhatIsThere) {
    struct Case {
        const char* name;
        std::string registered;  // the older registration's binary path (empty: none)
        const char* text;        // what the one box says
    };
    // The text follows what was found: with no registration the box says that nothing was
    // installed, with one that the service was stopped and disabled.
    const Case cases[] = {
        {"no registration", "", service_texts::kProgramFolderNotOurs},
        {"an older build elsewhere", QuotedPath(ElsewhereServer()), service_texts::kProgramFolderNotOursServiceDisabled},
        {"the program folder's server", QuotedInstalledServer(), service_texts::kProgramFolderNotOursServiceDisabled},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(RemoveService(kServiceName));
        // Without a registration the loop leaves the name free, which is the first case's whole
        // preparation.
        if (!item.registered.empty()) {
            ASSERT_TRUE(CreateTestService(kServiceName, item.registered));
        }

        std::vector<SeenBox> seen;
        ProgramRun run = RunByHand(InstalledServerPath(), seen);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].view.caption, kServiceName);
        EXPECT_EQ(seen[0].view.text, service_texts::FormatWithFolder(item.text, kInstalledFolder));
        EXPECT_TRUE(seen[0].view.hasIcon) << "the error icon";

        ExpectNothingStarted();
        const ServiceQuery after = QueryService(kServiceName);
        // The run may neither make a registration nor remove one: there is a service afterwards
        // exactly when there was one before.
        EXPECT_EQ(after.exists, !item.registered.empty());
        if (after.exists) {
            EXPECT_EQ(after.status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
            // Disabled as well as stopped, so that the SCM does not start it at the next system
            // start.
            EXPECT_EQ(service_registration::StartTypeOf(kServiceName), static_cast<DWORD>(SERVICE_DISABLED));
            // The older build's registration keeps its own path: correcting it, as happens in a
            // folder that is ours, would have pointed the service here.
            EXPECT_EQ(ServiceBinaryPath(kServiceName), item.registered) << "never pointed at the folder";
        }
    }
}

TEST_F(ForeignProgramFolderTest, StartRefusesARegistrationOfTheFolder) {
    ServiceHost host(kServiceName);
    // The command is the one the path rule accepts, so the refusal can come only from the check of
    // the folder.
    ASSERT_TRUE(CreateTestService(kServiceName, QuotedInstalledServer()));
    ::SetLastError(0xdeadbeef);
    EXPECT_FALSE(host.Start());
    // ERROR_INVALID_OWNER and not ERROR_BAD_PATHNAME: this tells the two refusals of Start apart.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_OWNER));
    ExpectNothingStarted();
    EXPECT_EQ(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(ForeignProgramFolderTest, TheServiceStartedByTheManagerStopsDisabledBeforeItLoadsAnything) {
    if (!markerBuilt_) {
        GTEST_SKIP() << "the marker library is not built";
    }
    const std::string installedLibrary = std::string(kInstalledFolder) + "\\JMUsbDll.dll";
    // Works although the server is held open: the handle guards that one file, not the folder
    // around it.
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "library_marker.dll").c_str(), installedLibrary.c_str(), FALSE));
    ::DeleteFileA(MarkerBeside(kInstalledFolder).c_str());
    ASSERT_TRUE(CreateTestService(kServiceName, QuotedInstalledServer()));

    const DWORD startAnswer = StartDirectly();
    // Both answers are accepted for the same reason as in the start of the copy elsewhere: the
    // state the service ends in decides.
    EXPECT_TRUE(startAnswer == ERROR_SUCCESS || startAnswer == ERROR_SERVICE_REQUEST_TIMEOUT) << startAnswer;
    // Waits for the process as well as the state; while it lives it could still load the library,
    // and the look for the marker would come too early.
    ASSERT_TRUE(WaitFor(
        [] {
            return QueryService(kServiceName).status.dwCurrentState == SERVICE_STOPPED &&
                   CountProcessesNamed("VelquoraSSDServer.exe") == 0;
        },
        kServiceTimeoutMs));
    // The path is the right one here, so the service must name the folder as its reason, where the
    // copy elsewhere gives ERROR_BAD_PATHNAME.
    EXPECT_EQ(QueryService(kServiceName).status.dwWin32ExitCode, static_cast<DWORD>(ERROR_INVALID_OWNER));
    // Started by the SCM, with nobody at a box, the service has to disable itself; otherwise each
    // system start would bring the same refusal again.
    EXPECT_EQ(service_registration::StartTypeOf(kServiceName), static_cast<DWORD>(SERVICE_DISABLED));
    ::Sleep(kQuietWaitMs);
    // The marker library lies beside the server this time, so the folder to look in is the program
    // folder, not the one elsewhere that TearDown checks.
    EXPECT_FALSE(EntryExists(Wide(MarkerBeside(kInstalledFolder))));
    ::DeleteFileA(installedLibrary.c_str());
}

}  // namespace
