// The service program, started from the program folder, against the real Service Control Manager
// of the test's own Wine prefix: installation, the start-up decision by service state, status
// reports, stop and interrogate.

#include "ProgramRun.h"
#include "TestSupport.h"
#include "client/operations/AutoLockSettings.h"
#include "service/ServiceHost.h"
#include "service/ServiceTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::kServiceName;

using namespace testsupport;


std::string QuotedServerPath() { return QuotedPath(InstalledServerPath()); }
std::string StandInServiceCommand(const char* mode = "pending") {
    return QuotedPath(ProgramFolder() + "standin.exe") + " --service " + mode;
}

ProgramRun RunByHand(const BoxAnswer& answer = PressOk) { return RunProgramAnsweringBoxes(QuotedServerPath(), answer); }

std::string DispatcherFailureText(int code) {
    char text[1000] = {};
    std::snprintf(text, sizeof text, service_texts::kDispatcherFailed, code);
    return text;
}

// Sends a control and returns the status the SCM answered with.
bool SendControl(DWORD control, SERVICE_STATUS& status) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    base::UniqueServiceHandle service(
        ::OpenServiceA(manager.get(), kServiceName, SERVICE_STOP | SERVICE_INTERROGATE | SERVICE_QUERY_STATUS));
    if (!service) {
        return false;
    }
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

constexpr DWORD kTodaysControls = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
constexpr DWORD kAutoLockControls = kTodaysControls | SERVICE_ACCEPT_SESSIONCHANGE | SERVICE_ACCEPT_POWEREVENT;

// The machine's setting to lock the drives with the computer, as the window and the tool write it.
void SetLockWithComputer(bool on) {
    ASSERT_EQ(auto_lock::AutoLockSettings().SetLockWithComputer(on), static_cast<DWORD>(ERROR_SUCCESS));
}
void RemoveAutoLockSetting() { (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, auto_lock::kSettingsKeyPath); }

class ServiceHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveAutoLockSetting();  // off, as on a computer where nobody turned it on
        TerminateProcessesNamed("standin.exe");
        ASSERT_TRUE(RemoveService(kServiceName)) << "a service of that name is left from before";
        ASSERT_TRUE(RemoveService("VelquoraDecoy"));
        ASSERT_TRUE(PlaceServerInProgramFolder());
    }
    void TearDown() override {
        // A stand-in that stays start pending accepts no stop: it is ended first.
        TerminateProcessesNamed("standin.exe");
        EXPECT_TRUE(RemoveService(kServiceName));
        EXPECT_TRUE(RemoveService("VelquoraDecoy"));
        RemoveAutoLockSetting();
    }

    // Installs and starts the real service by running the program by hand.
    void InstallRunning() {
        ProgramRun run = RunByHand();
        ASSERT_TRUE(run.ended);
        ASSERT_TRUE(run.boxes.empty()) << run.boxes.front().text;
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

    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    ::SetLastError(0xdeadbeef);
    ASSERT_TRUE(::QueryServiceConfigA(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()),
                                      static_cast<DWORD>(buffer.size()), &needed))
        << ::GetLastError();
    const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGA*>(buffer.data());
    EXPECT_EQ(config->dwServiceType, 0x110u);
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_STREQ(config->lpBinaryPathName, QuotedServerPath().c_str()) << "quoted, nothing after it";
    EXPECT_STREQ(config->lpDisplayName, kServiceName);
    EXPECT_TRUE(config->lpLoadOrderGroup == nullptr || config->lpLoadOrderGroup[0] == '\0');
    EXPECT_TRUE(config->lpDependencies == nullptr || config->lpDependencies[0] == '\0');
    EXPECT_STRCASEEQ(config->lpServiceStartName, "LocalSystem");

    std::vector<BYTE> descriptionBuffer(4096);
    ASSERT_TRUE(::QueryServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, descriptionBuffer.data(),
                                       static_cast<DWORD>(descriptionBuffer.size()), &needed))
        << ::GetLastError();
    const auto* description = reinterpret_cast<const SERVICE_DESCRIPTIONA*>(descriptionBuffer.data());
    ASSERT_NE(description->lpDescription, nullptr);
    EXPECT_EQ(std::string(description->lpDescription), std::string(service_texts::kDescription));
    EXPECT_EQ(std::string(description->lpDescription).size(), 99u);

    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, testsupport::kServiceStateMs));
    ServiceQuery query = QueryService(kServiceName);
    EXPECT_EQ(query.status.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
    // The program started by hand has ended; the SCM's instance is the service.
    EXPECT_EQ(CountProcessesNamed("VelquoraSSDServer.exe"), 1);
    EXPECT_NE(ServiceProcessId(kServiceName), 0u);
    EXPECT_STRCASEEQ(ProcessImagePath(ServiceProcessId(kServiceName)).c_str(), InstalledServerPath().c_str());
}

TEST_F(ServiceHostTest, StartedByHandWhileRunningChangesNothing) {
    InstallRunning();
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
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_EQ(status.dwCheckPoint, 1u);
    EXPECT_EQ(status.dwWaitHint, 3000u);
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, testsupport::kServiceStateMs));
    std::printf("stopped %llu ms after the stop request\n",
                static_cast<unsigned long long>(::GetTickCount64() - asked));
    EXPECT_TRUE(WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, 10000))
        << "the service process leaves once stopped";
}

TEST_F(ServiceHostTest, InterrogateIsAnsweredWithTheCurrentState) {
    InstallRunning();
    SERVICE_STATUS status{};
    ::SetLastError(0xdeadbeef);
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_INTERROGATE, status)) << ::GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
    EXPECT_EQ(status.dwServiceType & SERVICE_WIN32_OWN_PROCESS, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServiceHostTest, WithTheSettingOnTheRunningServiceAlsoAcceptsSessionChangesAndPowerEvents) {
    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(true));
    InstallRunning();
    ::SetLastError(0xdeadbeef);
    EXPECT_EQ(QueryService(kServiceName).status.dwControlsAccepted, kAutoLockControls);
    SERVICE_STATUS status{};
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_INTERROGATE, status)) << ::GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status.dwControlsAccepted, kAutoLockControls);

    // Stopping, it accepts what it always did.
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_STOP, status)) << ::GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_EQ(status.dwControlsAccepted, kTodaysControls);
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, testsupport::kServiceStateMs));
}

TEST_F(ServiceHostTest, TheRunningServiceFollowsTheSettingWithoutARestart) {
    InstallRunning();
    EXPECT_EQ(QueryService(kServiceName).status.dwControlsAccepted, kTodaysControls) << "off unless turned on";
    const DWORD process = ServiceProcessId(kServiceName);
    ASSERT_NE(process, 0u);

    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(true));
    EXPECT_TRUE(WaitFor([] { return QueryService(kServiceName).status.dwControlsAccepted == kAutoLockControls; },
                        testsupport::kServiceStateMs))
        << QueryService(kServiceName).status.dwControlsAccepted;
    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(false));
    EXPECT_TRUE(WaitFor([] { return QueryService(kServiceName).status.dwControlsAccepted == kTodaysControls; },
                        testsupport::kServiceStateMs))
        << QueryService(kServiceName).status.dwControlsAccepted;
    ASSERT_NO_FATAL_FAILURE(SetLockWithComputer(true));
    EXPECT_TRUE(WaitFor([] { return QueryService(kServiceName).status.dwControlsAccepted == kAutoLockControls; },
                        testsupport::kServiceStateMs))
        << "turned on again";

    EXPECT_EQ(QueryService(kServiceName).status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(ServiceProcessId(kServiceName), process) << "the same service process throughout";
}

TEST_F(ServiceHostTest, StartedByHandWhileStartPendingShowsTheDispatcherFailureWith1063) {
    InstallStandInService("pending");
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_START_PENDING, testsupport::kServiceStateMs));

    ProgramRun run = RunByHand();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, kServiceName);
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
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front().text;
    EXPECT_FALSE(QueryService(kServiceName).exists);
}

TEST_F(ServiceHostTest, RefusedStartShowsTheStartFailureText) {
    InstallRunning();
    SERVICE_STATUS status{};
    ASSERT_TRUE(SendControl(SERVICE_CONTROL_STOP, status));
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_STOPPED, testsupport::kServiceStateMs));
    {
        base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_CHANGE_CONFIG));
        ASSERT_TRUE(service);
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

}  // namespace
