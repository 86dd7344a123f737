// The service program, started from the program folder, against the real Service Control Manager
// of the test's own Wine prefix: installation, the start-up decision by service state, status
// reports, stop and interrogate.

#include "LoggedEvents.h"
#include "OrganisationPolicyValues.h"
#include "ProgramRun.h"
#include "TestProcesses.h"
#include "TestSupport.h"
#include "client/operations/AutoLockSettings.h"
#include "common/AuditEvents.h"
#include "common/EventSource.h"
#include "service/ServiceHost.h"
#include "service/ServiceTexts.h"
#include "common/TrustedPasswordsLocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::kServiceName;

using namespace testsupport;


// The same quoted form serves as the command line of a run by hand and as the binary path the
// tests expect in the registration. Without the quotes, a program folder with a space in its path
// would be split at the space.
std::string QuotedServerPath() { return QuotedPath(InstalledServerPath()); }
std::string StandInServiceCommand(const char* mode = "pending") {
    return QuotedPath(ProgramFolder() + "standin.exe") + " --service " + mode;
}

// Boxes that appear are recorded in the result's boxes, so a test can check both that a box came
// and that none did. Tests that need a button other than OK pass their own answer.
ProgramRun RunByHand(const BoxAnswer& answer = PressOk) { return RunProgramAnsweringBoxes(QuotedServerPath(), answer); }

// The shared text is a printf format that takes the error code, so a test can compare the whole
// message. With 1063 the number lands where the format has its placeholder; a result over 999
// characters would be cut.
std::string DispatcherFailureText(int code) {
    char text[1000] = {};
    std::snprintf(text, sizeof text, service_texts::kDispatcherFailed, code);
    return text;
}

// Sends a control and returns the status the SCM answered with.
bool SendControl(DWORD control, SERVICE_STATUS& status) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    // Stop and interrogate each need their own access right on the handle. If the manager could
    // not be opened, this open fails too, so the one check below covers both handles.
    base::UniqueServiceHandle service(
        ::OpenServiceA(manager.get(), kServiceName, SERVICE_STOP | SERVICE_INTERROGATE | SERVICE_QUERY_STATUS));
    if (!service) {
        return false;
    }
    // The SCM fills status with what the service had last reported when its handler returned,
    // which is how the tests see a short-lived state such as stop pending. If the service could
    // not be opened, status keeps what the caller put in it.
    return ::ControlService(service.get(), control, &status) != FALSE;
}

// Installs a stand-in under the service's name that stays start pending or paused.
void InstallStandInService(const char* mode) {
    ASSERT_TRUE(CreateTestService(kServiceName, StandInServiceCommand(mode)));
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_START));
    ASSERT_TRUE(service);
    ASSERT_TRUE(::StartServiceA(service.get(), 0, nullptr)) << ::GetLastError();
}

// The bits are 0x1 for stop and 0x4 for shutdown, so the value is 0x5. Tests compare the full mask
// for equality, and one extra accepted control is enough to fail them.
constexpr DWORD kTodaysControls = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
// Session changes add 0x80 and power events 0x40 to the 0x5 above, which gives 0xC5.
constexpr DWORD kAutoLockControls = kTodaysControls | SERVICE_ACCEPT_SESSIONCHANGE | SERVICE_ACCEPT_POWEREVENT;

// The machine's setting to lock the drives with the computer, as the window and the tool write it.
void SetLockWithComputer(bool on) {
    // ASSERT_EQ needs a function returning void and ends only this helper, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop the test when the write fails.
    ASSERT_EQ(auto_lock::AutoLockSettings().SetLockWithComputer(on), static_cast<DWORD>(ERROR_SUCCESS));
}
// The result is dropped because a missing key is an ordinary case here: a test that never wrote
// the setting has nothing to delete.
void RemoveAutoLockSetting() { (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, auto_lock::kSettingsKeyPath); }

// Gives each test a computer without the service, with the auto-lock setting off and the server
// program in place. The state it resets is machine-wide (SCM registrations, a key under
// HKEY_LOCAL_MACHINE, processes found by name), so two of these tests must not run at once in the
// same Wine prefix.
class ServiceHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveAutoLockSetting();  // off, as on a computer where nobody turned it on
        TerminateProcessesNamed("standin.exe");
        ASSERT_TRUE(RemoveService(kServiceName)) << "a service of that name is left from before";
        ASSERT_TRUE(RemoveService("VelquoraDecoy"));
        // Comes after the service is removed, because the file of a program that is still running
        // cannot be overwritten.
        ASSERT_TRUE(PlaceServerInProgramFolder());
    }
    void TearDown() override {
        // A stand-in that stays start pending accepts no stop: it is ended first.
        TerminateProcessesNamed("standin.exe");
        // EXPECT rather than ASSERT, so that a service that cannot be removed does not keep the
        // rest of the clean-up from running.
        EXPECT_TRUE(RemoveService(kServiceName));
        EXPECT_TRUE(RemoveService("VelquoraDecoy"));
        RemoveAutoLockSetting();
    }

    // Installs and starts the real service by running the program by hand.
    void InstallRunning() {
        // Relies on SetUp having removed the service: with none registered, the run installs and
        // starts it. A test that loops has to remove the service before it calls this again, or
        // the run would meet the existing one.
        ProgramRun run = RunByHand();
        ASSERT_TRUE(run.ended);
        // The streamed part is evaluated only when the assertion fails, that is when there is a
        // box, so front() is not called on an empty vector.
        ASSERT_TRUE(run.boxes.empty()) << run.boxes.front().text;
        // The end of the run by hand does not show that the service is up yet, so the state is
        // awaited. Tests may therefore read the service's status directly after InstallRunning.
        ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, testsupport::kServiceStateMs));
    }
};

TEST_F(ServiceHostTest, StartedByHandWithoutServiceInstallsItWithTheConfigurationTableAndStartsIt) {
    ProgramRun run = RunByHand();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty()) << "no message on success";

    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_QUERY_CONFIG));
    ASSERT_TRUE(service) << ::GetLastError();

    // 8192 bytes is the most QueryServiceConfigA can ask for. The strings in the result are
    // pointers into this same buffer, so it has to outlive each use of config.
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    ::SetLastError(0xdeadbeef);
    ASSERT_TRUE(::QueryServiceConfigA(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()),
                                      static_cast<DWORD>(buffer.size()), &needed))
        << ::GetLastError();
    const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGA*>(buffer.data());
    // 0x110 is SERVICE_WIN32_OWN_PROCESS (0x10) together with SERVICE_INTERACTIVE_PROCESS (0x100).
    EXPECT_EQ(config->dwServiceType, 0x110u);
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_STREQ(config->lpBinaryPathName, QuotedServerPath().c_str()) << "quoted, nothing after it";
    EXPECT_STREQ(config->lpDisplayName, kServiceName);
    EXPECT_TRUE(config->lpLoadOrderGroup == nullptr || config->lpLoadOrderGroup[0] == '\0');
    // Dependencies are a list of strings closed by an empty one, so a first character of zero
    // means an empty list. A null pointer says the same.
    EXPECT_TRUE(config->lpDependencies == nullptr || config->lpDependencies[0] == '\0');
    EXPECT_STRCASEEQ(config->lpServiceStartName, "LocalSystem");

    std::vector<BYTE> descriptionBuffer(4096);
    ASSERT_TRUE(::QueryServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, descriptionBuffer.data(),
                                       static_cast<DWORD>(descriptionBuffer.size()), &needed))
        << ::GetLastError();
    const auto* description = reinterpret_cast<const SERVICE_DESCRIPTIONA*>(descriptionBuffer.data());
    // A service without a description is reported as a null pointer with a successful call, so
    // this check has to come before the string is built.
    ASSERT_NE(description->lpDescription, nullptr);
    EXPECT_EQ(std::string(description->lpDescription), std::string(service_texts::kDescription));
    // The length is pinned as a number because the comparison above uses the program's own
    // constant and would follow it if the text were edited.
    EXPECT_EQ(std::string(description->lpDescription).size(), 99u);

    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, testsupport::kServiceStateMs));
    ServiceQuery query = QueryService(kServiceName);
    // SetUp deleted the auto-lock setting, so the mask is 0x5, without the session and power bits.
    EXPECT_EQ(query.status.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
    // The program started by hand has ended; the SCM's instance is the service.
    EXPECT_EQ(CountProcessesNamed("VelquoraSSDServer.exe"), 1);
    EXPECT_NE(ServiceProcessId(kServiceName), 0u);
    // Compared without regard to case, as Windows paths are.
    EXPECT_STRCASEEQ(ProcessImagePath(ServiceProcessId(kServiceName)).c_str(), InstalledServerPath().c_str());
}

// The set-up registers the suite's event source for the Application log, naming the program
// folder's server as the module with the events' texts, and logs the install and the start.
TEST_F(ServiceHostTest, InstallRegistersTheEventSourceAndLogsTheInstallAndTheStart) {
    SKIP_UNLESS_EVENTS_READABLE();
    // The fixture does not reset the event source. Removing it here makes sure that the
    // registration read below was written by this run and not left by an earlier test.
    ASSERT_EQ(event_source::Remove(), ERROR_SUCCESS);
    // Runs the server through the tracing helper instead of RunByHand, because the events are read
    // back from the run's error output.
    const testsupport::ProcessResult run = testsupport::RunTracingEvents(Wide(InstalledServerPath()), {});
    ASSERT_EQ(run.exitCode, 0u) << run.errors;
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, testsupport::kServiceStateMs));

    const std::vector<testsupport::LoggedEvent> events = testsupport::LoggedEvents(run.errors);
    // Compares the whole list, so the order counts and an additional event fails the test. It also
    // guarantees that events[0] below exists and is the install.
    ASSERT_EQ(testsupport::EventIds(events),
              (std::vector<audit::EventId>{audit::EventId::ServiceInstalled, audit::EventId::ServiceStarted}))
        << run.errors;
    for (const testsupport::LoggedEvent& event : events) {
        // Fatal, because the lines below index the strings up to 3.
        ASSERT_EQ(event.strings.size(), 4u);
        EXPECT_EQ(event.strings[0], L"VelquoraSSDServer");
        // The account depends on who runs the tests, so the check is only that one was recorded.
        EXPECT_FALSE(event.strings[1].empty()) << "the account";
        EXPECT_EQ(event.strings[2], L"VelquoraSSDServer.exe");
        // The ids were matched against known events above, so the lookup is expected to find an
        // entry; its result is dereferenced without a check.
        EXPECT_EQ(event.type, audit::FindEvent(static_cast<audit::EventId>(event.id))->type);
    }
    EXPECT_EQ(Narrow(events[0].strings[3]), InstalledServerPath());

    wchar_t messageFile[MAX_PATH] = {};
    // RegGetValueW counts in bytes, not characters: 260 wide characters of two bytes each make
    // 520.
    DWORD size = sizeof messageFile;
    DWORD type = 0;
    ASSERT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, event_source::kSourceKeyPath, L"EventMessageFile", RRF_RT_REG_SZ,
                             &type, messageFile, &size),
              ERROR_SUCCESS);
    EXPECT_STRCASEEQ(Narrow(messageFile).c_str(), InstalledServerPath().c_str());
    DWORD types = 0;
    // The previous call replaced size with the byte length of the string it read, so it has to be
    // set again for the DWORD.
    size = sizeof types;
    ASSERT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, event_source::kSourceKeyPath, L"TypesSupported", RRF_RT_REG_DWORD,
                             nullptr, &types, &size),
              ERROR_SUCCESS);
    // Error (1), warning (2) and information (4) add up to 7.
    EXPECT_EQ(types, static_cast<DWORD>(EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE));

    // The module the registration names has the texts: the install's event reads as the viewer shows it.
    base::UniqueModule module(::LoadLibraryExW(messageFile, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << ::GetLastError();
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the inserts come from an array of pointer-sized values:
    // %1 takes element 0 and %4 element 3. The pointers refer to the strings inside events, which
    // must stay unchanged until the text is formatted.
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(events[0].strings[0].c_str()),
                                   reinterpret_cast<DWORD_PTR>(events[0].strings[1].c_str()),
                                   reinterpret_cast<DWORD_PTR>(events[0].strings[2].c_str()),
                                   reinterpret_cast<DWORD_PTR>(events[0].strings[3].c_str())};
    wchar_t text[1024] = {};
    // The module is mapped as data, so none of its code runs; FormatMessageW only reads its
    // message table. The cast to va_list* is what the signature demands, while the flag makes the
    // function treat the pointer as an array.
    ASSERT_NE(::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module.get(), events[0].id,
                               MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, ARRAYSIZE(text),
                               reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments))),
              0u)
        << ::GetLastError();
    // A position of 0 means that the text begins with this sentence. Whatever follows the path is
    // left open, and a missing match gives npos, which fails as well.
    EXPECT_EQ(std::wstring(text).find(L"The service VelquoraSSDServer was installed to run " + events[0].strings[3]), 0u)
        << Narrow(text);
}

TEST_F(ServiceHostTest, StartedByHandWhileRunningChangesNothing) {
    InstallRunning();
    // Kept for comparison: a service that was stopped and started again would also show as
    // running, but with a different process id.
    const DWORD serviceProcess = ServiceProcessId(kServiceName);
    ASSERT_NE(serviceProcess, 0u);

    ProgramRun run = RunByHand();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty());
    ServiceQuery query = QueryService(kServiceName);
    EXPECT_EQ(query.status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(ServiceProcessId(kServiceName), serviceProcess);
}

TEST_F(ServiceHostTest, StartedByHandWhileStoppedStartsIt) {
    InstallRunning();
    SERVICE_STATUS status{};
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_STOP, status));
    // A successful stop request may return while the service is still stop pending. Without this
    // wait the second run could meet that state instead of the stopped one the test is about.
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, testsupport::kServiceStateMs));

    ProgramRun run = RunByHand();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, testsupport::kServiceStateMs));
}

TEST_F(ServiceHostTest, StopRequestReportsStopPendingThenStoppedWithinAboutOneTick) {
    InstallRunning();
    SERVICE_STATUS status{};
    const ULONGLONG asked = ::GetTickCount64();
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_STOP, status)) << ::GetLastError();
    // ControlService returns the status last reported when the control handler is done, so these
    // values require the handler to report stop pending before it returns. The wait hint of 3000
    // is in milliseconds.
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_EQ(status.dwCheckPoint, 1u);
    EXPECT_EQ(status.dwWaitHint, 3000u);
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, testsupport::kServiceStateMs));
    // The measured time is printed for the reader of the log; what decides the test is the limit
    // kServiceStateMs in the wait above.
    std::printf("stopped %llu ms after the stop request\n",
                static_cast<unsigned long long>(::GetTickCount64() - asked));
    // The service reports stopped while its process is still alive, so the process's end needs a
    // wait of its own.
    EXPECT_TRUE(WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, testsupport::kProcessGoesMs))
        << "the service process leaves once stopped";
}

TEST_F(ServiceHostTest, InterrogateIsAnsweredWithTheCurrentState) {
    InstallRunning();
    SERVICE_STATUS status{};
    ::SetLastError(0xdeadbeef);
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_INTERROGATE, status)) << ::GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
    // Masked because the type may carry further bits: the service is registered as 0x110, and
    // 0x110 & 0x10 leaves the 0x10 expected here.
    EXPECT_EQ(status.dwServiceType & SERVICE_WIN32_OWN_PROCESS, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServiceHostTest, WithTheSettingOnTheRunningServiceAlsoAcceptsSessionChangesAndPowerEvents) {
    // Written before the service is installed, so it is already there when the service first reads
    // it.
    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(true));
    InstallRunning();
    ::SetLastError(0xdeadbeef);
    // Read once, without polling: InstallRunning has waited for the running state, so the report
    // that announced it must already carry 0xC5.
    EXPECT_EQ(QueryService(kServiceName).status.dwControlsAccepted, kAutoLockControls);
    SERVICE_STATUS status{};
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_INTERROGATE, status)) << ::GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status.dwControlsAccepted, kAutoLockControls);

    // Stopping, it accepts what it always did.
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_STOP, status)) << ::GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    // The mask falls from 0xC5 to 0x5 in the stop pending report, so session and power events are
    // no longer accepted while the service stops.
    EXPECT_EQ(status.dwControlsAccepted, kTodaysControls);
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, testsupport::kServiceStateMs));
}

TEST_F(ServiceHostTest, TheRunningServiceFollowsTheSettingWithoutARestart) {
    InstallRunning();
    EXPECT_EQ(QueryService(kServiceName).status.dwControlsAccepted, kTodaysControls) << "off unless turned on";
    const DWORD process = ServiceProcessId(kServiceName);
    ASSERT_NE(process, 0u);

    // SetUp deleted the settings key before the service started, so the service has to notice a
    // setting that appears only while it runs.
    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(true));
    EXPECT_TRUE(WaitFor([] { return QueryService(kServiceName).status.dwControlsAccepted == kAutoLockControls; },
                        testsupport::kServiceStateMs))
        << QueryService(kServiceName).status.dwControlsAccepted;
    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(false));
    EXPECT_TRUE(WaitFor([] { return QueryService(kServiceName).status.dwControlsAccepted == kTodaysControls; },
                        testsupport::kServiceStateMs))
        << QueryService(kServiceName).status.dwControlsAccepted;
    // The third change shows that the service goes on following the setting after it has reacted
    // to earlier changes.
    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(true));
    EXPECT_TRUE(WaitFor([] { return QueryService(kServiceName).status.dwControlsAccepted == kAutoLockControls; },
                        testsupport::kServiceStateMs))
        << "turned on again";

    EXPECT_EQ(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    // An unchanged process id rules out that the new mask came from a restart.
    EXPECT_EQ(ServiceProcessId(kServiceName), process) << "the same service process throughout";
}

// The organisation's policy overrides the setting from the service's first report on.
TEST_F(ServiceHostTest, ThePolicyDecidesTheControlsAcceptedWhateverTheSetting) {
    // Each case sets the policy against the setting, so the expected mask can come only from the
    // policy: policy 1 with the setting off gives 0xC5, policy 0 with the setting on gives 0x5.
    const struct {
        const char* name;
        bool setting;
        DWORD policy;
        DWORD accepted;
    } cases[] = {
        {"forced on, setting off", false, 1, kAutoLockControls},
        {"forced off, setting on", true, 0, kTodaysControls},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OrganisationPolicyValues policies;
        ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", c.policy));
        ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(c.setting));
        // Comes after policy and setting are both written, so that the service's first reports are
        // tested and not its reaction to a later change.
        InstallRunning();
        EXPECT_EQ(QueryService(kServiceName).status.dwControlsAccepted, c.accepted);
        // The next case needs a service that starts afresh. If this one stayed, the next run by
        // hand would find it running and change nothing.
        EXPECT_TRUE(RemoveService(kServiceName));
    }
}

// Group Policy makes the policies' key, changes its value and deletes it while the service runs.
TEST_F(ServiceHostTest, TheRunningServiceFollowsThePolicyWithoutARestart) {
    testsupport::OrganisationPolicyValues policies;  // no key: nothing configured
    // The setting stays on for the whole test. Each fall to 0x5 below is therefore the policy's
    // doing, and the return to 0xC5 at the end is the setting's.
    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(true));
    InstallRunning();
    EXPECT_EQ(QueryService(kServiceName).status.dwControlsAccepted, kAutoLockControls);
    const DWORD process = ServiceProcessId(kServiceName);
    ASSERT_NE(process, 0u);
    const auto acceptsInTime = [](DWORD accepted) {
        return WaitFor([&] { return QueryService(kServiceName).status.dwControlsAccepted == accepted; },
                       testsupport::kServiceStateMs);
    };

    ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", 0));
    EXPECT_TRUE(acceptsInTime(kTodaysControls)) << "forced off as the key is made";
    ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", 1));
    EXPECT_TRUE(acceptsInTime(kAutoLockControls)) << "forced on";
    // Forced off once more so that deleting the key has a visible effect: going from policy 1 to
    // no policy would leave the mask at 0xC5 either way.
    ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", 0));
    EXPECT_TRUE(acceptsInTime(kTodaysControls)) << "forced off again";
    ASSERT_TRUE(policies.Clear());
    EXPECT_TRUE(acceptsInTime(kAutoLockControls)) << "the key deleted: the setting counts again";

    EXPECT_EQ(ServiceProcessId(kServiceName), process) << "the same service process throughout";
}

TEST_F(ServiceHostTest, StartedByHandWhileStartPendingShowsTheDispatcherFailureWith1063) {
    InstallStandInService("pending");
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_START_PENDING, testsupport::kServiceStateMs));

    ProgramRun run = RunByHand();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    // Fatal, because boxes[0] is read next.
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, kServiceName);
    // 1063 is ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, which StartServiceCtrlDispatcher gives to a
    // process the SCM did not start. A run by hand that finds the service start pending gets that
    // far and shows the code.
    EXPECT_EQ(run.boxes[0].text, DispatcherFailureText(1063));
    EXPECT_TRUE(run.boxes[0].hasOk);
    EXPECT_FALSE(run.boxes[0].hasYes || run.boxes[0].hasNo || run.boxes[0].hasCancel);
    EXPECT_FALSE(run.boxes[0].hasIcon) << "OK button only, no icon";
}

TEST_F(ServiceHostTest, StartedByHandWhilePausedAsksToStopAndFollowsTheAnswer) {
    InstallStandInService("paused");
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_PAUSED, testsupport::kServiceStateMs));
    // Ours never pauses: the stand-in plays it, under the registration ours has.
    ASSERT_TRUE(SetServiceBinaryPath(kServiceName, QuotedServerPath()));

    const std::string question = service_texts::kStopQuestion;
    ProgramRun declined = RunByHand([](const MessageBoxView&) { return IDNO; });
    ASSERT_TRUE(declined.ended);
    EXPECT_EQ(declined.exitCode, 0u);
    ASSERT_EQ(declined.boxes.size(), 1u);
    EXPECT_EQ(declined.boxes[0].caption, kServiceName);
    EXPECT_EQ(declined.boxes[0].text, question);
    EXPECT_TRUE(declined.boxes[0].hasYes && declined.boxes[0].hasNo);
    EXPECT_FALSE(declined.boxes[0].hasOk || declined.boxes[0].hasCancel);
    EXPECT_TRUE(declined.boxes[0].hasIcon) << "the question icon";
    ::Sleep(1000);
    // The second's pause before this gives a stop sent by mistake time to take effect; without it,
    // the state could still read paused.
    EXPECT_EQ(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_PAUSED)) << "No stops nothing";

    ProgramRun accepted = RunByHand([](const MessageBoxView&) { return IDYES; });
    ASSERT_TRUE(accepted.ended);
    EXPECT_EQ(accepted.exitCode, 0u);
    ASSERT_EQ(accepted.boxes.size(), 1u);
    EXPECT_EQ(accepted.boxes[0].text, question);
    EXPECT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, testsupport::kServiceStateMs)) << "Yes sends the stop control";
}

TEST_F(ServiceHostTest, FailedCreationStaysSilent) {
    // Another service already carries the display name, so the creation is refused.
    ASSERT_TRUE(CreateTestService("VelquoraDecoy", StandInServiceCommand(), kServiceName));

    ProgramRun run = RunByHand();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    // As in InstallRunning, front() is reached only when the check fails and a box exists.
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front().text;
    EXPECT_FALSE(QueryService(kServiceName).exists);
}

TEST_F(ServiceHostTest, RefusedStartShowsTheStartFailureText) {
    InstallRunning();
    SERVICE_STATUS status{};
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_STOP, status));
    // Disabling a service does not stop it, so it has to be stopped first for the run below to
    // attempt a start.
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, testsupport::kServiceStateMs));
    {
        base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_CHANGE_CONFIG));
        ASSERT_TRUE(service);
        // SERVICE_NO_CHANGE and the null pointers leave the rest of the registration as it was;
        // only the start type changes. The SCM refuses to start a disabled service, which provides
        // the failure this test needs.
        ASSERT_TRUE(::ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    ProgramRun run = RunByHand();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, kServiceName);
    EXPECT_EQ(run.boxes[0].text, std::string(service_texts::kStartFailed));
    EXPECT_TRUE(run.boxes[0].hasOk);
    EXPECT_FALSE(run.boxes[0].hasYes || run.boxes[0].hasNo);
    EXPECT_FALSE(run.boxes[0].hasIcon) << "OK button only, no icon";
    EXPECT_EQ(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
}

// The service reads the organisation's policies as it starts: while kept passwords are not
// allowed, every account's store secret goes, so that no account's sealed copy opens; otherwise
// the secrets stay.
TEST_F(ServiceHostTest, KeptPasswordsNotAllowedTakeEveryAccountsSecretAtTheStart) {
    // An empty optional means that the policy value is not written at all, which is a different
    // case from writing 1 although both keep the secrets.
    const struct {
        const char* name;
        std::optional<DWORD> allowed;
        bool secretsAfter;
    } cases[] = {
        {"not allowed", 0, false},
        {"allowed", 1, true},
        {"not set", std::nullopt, true},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        testsupport::OrganisationPolicyValues policies;
        if (step.allowed) {
            ASSERT_TRUE(policies.Set(L"AllowTrustedComputerUnlock", *step.allowed));
        }
        const BYTE secret[32] = {7};
        // RegSetKeyValueW creates the key when it is missing, so each case starts with a secret
        // even though the case before deleted the key. The bytes do not matter, as only the key's
        // existence is checked afterwards.
        ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, trust::kStoreSecretsKeyPath, L"S-1-5-21-1-2-3-1001", REG_BINARY,
                                    secret, sizeof secret),
                  ERROR_SUCCESS);
        InstallRunning();
        // The policies are applied before the service reports that it runs.
        base::UniqueRegistryKey key;
        const LSTATUS opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, trust::kStoreSecretsKeyPath, 0, KEY_READ, key.put());
        // Checks the whole key rather than the one value: when kept passwords are not allowed,
        // opening it has to fail. The code is printed on a mismatch.
        EXPECT_EQ(opened == ERROR_SUCCESS, step.secretsAfter) << opened;
        // The policies are applied at the service's start, so each case needs a new installation
        // and a new start.
        EXPECT_TRUE(RemoveService(kServiceName));
        (void)trust::DeleteStoreSecrets();
    }
}

}  // namespace
