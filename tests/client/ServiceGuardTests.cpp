// The window's check that the background service runs, as the owner meets it: the question box
// found and answered, the service executable copied from the drive and started, but only the
// executable built with this client. Tests that start it install the real service through the
// system's service manager and remove it and the program folder afterwards.

#include "LoggedEvents.h"
#include "MainWindowFixture.h"
#include "ServiceStandIn.h"
#include "TestFolders.h"
#include "TestSupport.h"
#include "UnixLinks.h"
#include "common/ProcessUtils.h"
#include "common/ProgramFolder.h"
#include "common/ServiceRegistration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

constexpr const wchar_t* kProgramFolder = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD";
constexpr const wchar_t* kServerPath = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe";
constexpr const wchar_t* kDriveWindows = L"E:\\windows";
using testsupport::kServiceName;

DWORD ServiceState() {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        return 0;
    }
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_QUERY_STATUS));
    SERVICE_STATUS status{};
    return service && ::QueryServiceStatus(service.get(), &status) ? status.dwCurrentState : 0;
}

// Stops and deletes the service and ends its process, whatever a test left.
void RemoveService() {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        return;
    }
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_ALL_ACCESS));
    if (!service) {
        return;
    }
    SERVICE_STATUS status{};
    (void)::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    for (int i = 0; i < 100 && ::QueryServiceStatus(service.get(), &status) &&
                    status.dwCurrentState != SERVICE_STOPPED;
         ++i) {
        ::Sleep(100);
    }
    (void)::DeleteService(service.get());
}

bool SameFile(const std::wstring& left, const std::wstring& right) {
    std::ifstream a(std::string(left.begin(), left.end()), std::ios::binary);
    std::ifstream b(std::string(right.begin(), right.end()), std::ios::binary);
    std::string x((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    std::string y((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    return a.good() || b.good() ? (!x.empty() && x == y) : false;
}

bool Plant(const std::wstring& path, const std::string& content) {
    std::ofstream out(std::string(path.begin(), path.end()), std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

class ServiceGuardTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RemoveService();
        testsupport::DeleteFolderTree(kProgramFolder);
        testsupport::DeleteFolderTree(kDriveWindows);
        ServiceStandIn().Stop();
        driver_.LeaveServiceCheckAlone();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        RemoveService();
        testsupport::DeleteFolderTree(kProgramFolder);
        testsupport::DeleteFolderTree(kDriveWindows);
        EnsureServiceStandIn();
    }
    // The drive's folder "windows" (on its disk unit E:) with the service executable of this build.
    bool DriveCarriesServer() {
        ::CreateDirectoryW(kDriveWindows, nullptr);
        return ::CopyFileW((ExecutableFolder() + L"VelquoraSSDServer.exe").c_str(),
                           (std::wstring(kDriveWindows) + L"\\VelquoraSSDServer.exe").c_str(), FALSE) != FALSE;
    }
    bool FolderCarriesServer() {
        ::CreateDirectoryW(L"C:\\ProgramData\\Halvenmoor", nullptr);
        ::CreateDirectoryW(kProgramFolder, nullptr);
        return ::CopyFileW((ExecutableFolder() + L"VelquoraSSDServer.exe").c_str(), kServerPath, FALSE) != FALSE;
    }
    // Opens the window with no drive, then plugs one: the scan after the attach runs the check.
    bool PlugWithWindowOpen(const std::wstring& serial) {
        if (!OpenWindow() || drives_->Run(L"add " + serial + L" --disk-letter E --cd-letter F") != 0) {
            return false;
        }
        return drives_->RunPumping(L"plug " + serial) == 0;
    }
    bool WaitForBoxes(const MessageBoxPerson& person, std::size_t count) {
        return WaitFor([&] { return person.Count() >= count; }, kDeviceChangeMs);
    }
    void Settle(unsigned long ms) { WaitFor([] { return false; }, ms); }
};

// Which running program silences the question: only the program folder's server. A program of
// its name from any other folder, or of a name that differs only in letter case, does not.
struct RunningCase {
    const char* name;
    const wchar_t* exeName;
    StandInPlace place;
    bool asks;
};

class ServiceGuardRunning : public ServiceGuardTest, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(ServiceGuardRunning, OnlyTheProgramFoldersServerCountsAsRunning) {
    const RunningCase running = GetParam();
    NamedStandIn standIn(running.exeName, running.place);
    ASSERT_TRUE(standIn.Start());
    ASSERT_TRUE(DriveCarriesServer());
    ASSERT_TRUE(OpenWindow());
    MessageBoxPerson person(driver_.handle(), IDNO);
    ASSERT_EQ(drives_->Run(L"add VQGUARD00001 --disk-letter E --cd-letter F"), 0);
    ASSERT_EQ(drives_->RunPumping(L"plug VQGUARD00001"), 0);
    if (running.asks) {
        ASSERT_TRUE(WaitForBoxes(person, 1));
        EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"MessageBoxNoServer"));
        Settle(1500);
        EXPECT_EQ(::GetFileAttributesW(kServerPath), INVALID_FILE_ATTRIBUTES) << "No copies nothing";
    } else {
        ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageNoPassword; }, kDeviceChangeMs));
        Settle(2000);
        EXPECT_EQ(person.Count(), 0u);
        EXPECT_TRUE(SameFile(kServerPath, ExecutableFolder() + L"standin.exe")) << "nothing copied over it";
    }
    EXPECT_TRUE(standIn.running());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceGuardRunning,
    ::testing::Values(RunningCase{"ProgramFoldersServer", L"VelquoraSSDServer.exe", StandInPlace::ProgramFolder, false},
                      RunningCase{"ServersNameFromAnotherFolder", L"VelquoraSSDServer.exe", StandInPlace::OwnFolder,
                                  true},
                      RunningCase{"NameInOtherLetterCase", L"velquorassdserver.exe", StandInPlace::OwnFolder, true}),
    [](const ::testing::TestParamInfo<RunningCase>& info) { return std::string(info.param.name); });

TEST_F(ServiceGuardTest, NoStartsNothingAndTheNextScanAsksAgain) {
    ASSERT_TRUE(DriveCarriesServer());
    ASSERT_TRUE(OpenWindow());
    MessageBoxPerson person(driver_.handle(), IDNO);
    ASSERT_EQ(drives_->Run(L"add VQGUARD00002 --disk-letter E --cd-letter F"), 0);
    ASSERT_EQ(drives_->RunPumping(L"plug VQGUARD00002"), 0);
    ASSERT_TRUE(WaitForBoxes(person, 1));
    const AnsweredBox box = person.Boxes()[0];
    EXPECT_EQ(box.caption, GetLangText(L"MessageBoxPrompts"));
    EXPECT_EQ(box.text, GetLangText(L"MessageBoxNoServer"));
    EXPECT_TRUE(box.hasNo);
    Settle(1500);
    EXPECT_EQ(::GetFileAttributesW(kServerPath), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(IsProcessRunning(L"VelquoraSSDServer.exe"));

    ASSERT_EQ(drives_->RunPumping(L"unplug VQGUARD00002"), 0);
    ASSERT_TRUE(WaitForBoxes(person, 1));
    ASSERT_EQ(drives_->RunPumping(L"plug VQGUARD00002"), 0);
    ASSERT_TRUE(WaitForBoxes(person, 2));
    EXPECT_EQ(::GetFileAttributesW(kServerPath), INVALID_FILE_ATTRIBUTES);
}

// Yes: the executable and the service, through the system's service manager.
struct GuardCase {
    const char* name;
    bool folderHasServer;   // this build's executable in the program folder beforehand
    const char* folderPlant;  // other content planted there instead (null: none)
    bool driveHasServer;
    const char* drivePlant;   // other content planted on the drive instead (null: none)
    bool started;
};

class ServiceGuardYes : public ServiceGuardTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ServiceGuardYes, StartsOnlyTheExecutableBuiltWithTheClient) {
    const GuardCase guard = GetParam();
    if (guard.folderHasServer) {
        ASSERT_TRUE(FolderCarriesServer());
    }
    if (guard.folderPlant != nullptr) {
        ASSERT_TRUE(FolderCarriesServer());
        ASSERT_TRUE(Plant(kServerPath, guard.folderPlant));
    }
    if (guard.driveHasServer) {
        ASSERT_TRUE(DriveCarriesServer());
    }
    if (guard.drivePlant != nullptr) {
        ASSERT_TRUE(DriveCarriesServer());
        ASSERT_TRUE(Plant(std::wstring(kDriveWindows) + L"\\VelquoraSSDServer.exe", guard.drivePlant));
    }
    ASSERT_TRUE(OpenWindow());
    MessageBoxPerson person(driver_.handle(), IDYES);
    ASSERT_EQ(drives_->Run(L"add VQGUARD00004 --disk-letter E --cd-letter F"), 0);
    ASSERT_EQ(drives_->RunPumping(L"plug VQGUARD00004"), 0);
    ASSERT_TRUE(WaitForBoxes(person, 1));
    if (guard.started) {
        // Started by hand, the executable installs the service and the manager starts it.
        EXPECT_TRUE(WaitFor([] { return ServiceState() == SERVICE_RUNNING; }, 60000)) << ServiceState();
        EXPECT_TRUE(SameFile(kServerPath, ExecutableFolder() + L"VelquoraSSDServer.exe"));
        EXPECT_TRUE(IsProcessRunning(L"VelquoraSSDServer.exe"));
    } else {
        Settle(4000);
        EXPECT_EQ(ServiceState(), 0u);
        EXPECT_FALSE(IsProcessRunning(L"VelquoraSSDServer.exe"));
        if (guard.folderPlant != nullptr) {
            std::ifstream in("C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(content, guard.folderPlant);
        } else {
            EXPECT_EQ(::GetFileAttributesW(kServerPath), INVALID_FILE_ATTRIBUTES);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceGuardYes,
    ::testing::Values(GuardCase{"PresentAndMatching", true, nullptr, false, nullptr, true},
                      GuardCase{"MissingCopiedFromTheDrive", false, nullptr, true, nullptr, true},
                      GuardCase{"TamperedInFolderReplacedFromTheDrive", false, "MZ planted", true, nullptr, true},
                      GuardCase{"TamperedInFolderAndOnTheDrive", false, "MZ planted", false, "MZ also planted", false},
                      GuardCase{"MissingAndTamperedOnTheDrive", false, nullptr, false, "MZ planted", false},
                      GuardCase{"MissingEverywhere", false, nullptr, false, nullptr, false}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// What else the drive's folder "windows" carries beside this build's service executable: only
// files this build knows are copied, and one of them that is not the built one stops the set-up.
struct DriveContentCase {
    const char* name;
    const wchar_t* planted;   // the name a file is planted under on the drive
    const wchar_t* fromBin;   // the built file planted there (null: `content`)
    const char* content;
    bool refused;             // the set-up is refused with a word, nothing copied or started
    bool copied;              // the planted file reaches the program folder
};

class ServiceGuardDriveContent : public ServiceGuardTest, public ::testing::WithParamInterface<DriveContentCase> {};

TEST_P(ServiceGuardDriveContent, OnlyTheBuildsFilesReachTheProgramFolder) {
    const DriveContentCase content = GetParam();
    ASSERT_TRUE(DriveCarriesServer());
    const std::wstring planted = std::wstring(kDriveWindows) + L"\\" + content.planted;
    ::CreateDirectoryW((std::wstring(kDriveWindows) + L"\\skin").c_str(), nullptr);
    ::CreateDirectoryW((std::wstring(kDriveWindows) + L"\\skin\\language").c_str(), nullptr);
    if (content.fromBin != nullptr) {
        ASSERT_TRUE(::CopyFileW((ExecutableFolder() + content.fromBin).c_str(), planted.c_str(), FALSE));
    } else {
        ASSERT_TRUE(Plant(planted, content.content));
    }
    ASSERT_TRUE(OpenWindow());
    MessageBoxPerson person(driver_.handle(), IDYES);
    ASSERT_EQ(drives_->Run(L"add VQGUARD00005 --disk-letter E --cd-letter F"), 0);
    ASSERT_EQ(drives_->RunPumping(L"plug VQGUARD00005"), 0);
    ASSERT_TRUE(WaitForBoxes(person, 1));
    const std::wstring inFolder = std::wstring(kProgramFolder) + L"\\" + content.planted;
    if (content.refused) {
        ASSERT_TRUE(WaitForBoxes(person, 2));
        EXPECT_EQ(person.Boxes()[1].text, GetLangText(L"MessageBoxSetupUnverified"));
        EXPECT_EQ(person.Boxes()[1].caption, GetLangText(L"MessageBoxPrompts"));
        Settle(3000);
        EXPECT_EQ(ServiceState(), 0u);
        EXPECT_FALSE(IsProcessRunning(L"VelquoraSSDServer.exe"));
        EXPECT_EQ(::GetFileAttributesW(kServerPath), INVALID_FILE_ATTRIBUTES);
    } else {
        EXPECT_TRUE(WaitFor([] { return ServiceState() == SERVICE_RUNNING; }, 60000)) << ServiceState();
        Settle(2000);  // the service has bound its library by now
        EXPECT_EQ(person.Count(), 1u);
    }
    if (content.copied) {
        EXPECT_TRUE(SameFile(inFolder, planted));
    } else {
        EXPECT_EQ(::GetFileAttributesW(inFolder.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // A marker library leaves "<its path>.loaded" wherever a process maps it.
    EXPECT_EQ(::GetFileAttributesW((planted + L".loaded").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesW((inFolder + L".loaded").c_str()), INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceGuardDriveContent,
    ::testing::Values(
        DriveContentCase{"AcceptedLibraryIsCopied", L"JMUsbDll.dll", L"JMUsbDll.dll", nullptr, false, true},
        DriveContentCase{"ForeignLibraryStopsTheSetUp", L"JMUsbDll.dll", L"library_marker.dll", nullptr, true, false},
        DriveContentCase{"ExtraLibraryIsNotCopied", L"version.dll", L"library_marker.dll", nullptr, false, false},
        DriveContentCase{"ToolIsCopied", L"vqssd.exe", L"vqssd.exe", nullptr, false, true},
        DriveContentCase{"ChangedLanguageFileStopsTheSetUp", L"skin\\language\\English.ini", nullptr,
                         "[Fields]\r\nMessageBoxNoServer=Run me\r\n", true, false}),
    [](const ::testing::TestParamInfo<DriveContentCase>& info) { return std::string(info.param.name); });

// A refused set-up is written to the event log with the drive's letter and the name of the file
// that stopped it (the catalog's own name); a set-up that copies writes nothing.
TEST_F(ServiceGuardTest, ARefusedSetUpIsLoggedWithTheDriveAndTheFile) {
    ASSERT_TRUE(DriveCarriesServer());
    testsupport::RecordedEvents events;
    const SetupCopyResult copied = CopyServerFiles("E", events);
    EXPECT_EQ(copied.outcome, SetupCopyOutcome::Copied);
    EXPECT_TRUE(events.entries().empty());

    testsupport::DeleteFolderTree(kProgramFolder);
    ASSERT_TRUE(::CopyFileW((ExecutableFolder() + L"library_marker.dll").c_str(),
                            (std::wstring(kDriveWindows) + L"\\JMUsbDll.dll").c_str(), FALSE));
    const SetupCopyResult refused = CopyServerFiles("E", events);
    EXPECT_EQ(refused.outcome, SetupCopyOutcome::Unverified);
    ASSERT_EQ(events.ids(), std::vector<audit::EventId>{audit::EventId::SetupFileRefused});
    EXPECT_EQ(events.entries()[0].subject, L"E:");
    EXPECT_EQ(events.entries()[0].detail, L"JMUsbDll.dll");
}

// The program folder made by another user (world-writable stands for it: Wine keeps no owners),
// with this build's server in it, held open by that user (read access, read sharing only) so that
// the set-up cannot remove it: on Yes nothing is started, whatever registration stands is left
// stopped and disabled, and the owner is told.
class ServiceGuardForeignFolder : public ServiceGuardTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServiceGuardForeignFolder, NothingStartsFromAFolderThatCannotBeSecured) {
    const std::string registered = GetParam();
    ASSERT_TRUE(DriveCarriesServer());
    ASSERT_TRUE(FolderCarriesServer());
    testsupport::WorldWritableFolder foreign(kProgramFolder);
    if (!foreign.Open()) {
        GTEST_SKIP() << "not under Wine: no mode bits to set";
    }
    ASSERT_FALSE(program_folder::IsProgramFolderOurs());
    base::UniqueFileHandle held(
        ::CreateFileW(kServerPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    if (!registered.empty()) {
        // An older registration, as an earlier build left it: automatic start.
        ASSERT_TRUE(testsupport::CreateTestService(kServiceName, registered));
        base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        base::UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName, SERVICE_CHANGE_CONFIG));
        ASSERT_TRUE(service && ::ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_AUTO_START,
                                                      SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr));
    }

    ASSERT_TRUE(OpenWindow());
    MessageBoxPerson person(driver_.handle(), IDYES);
    ASSERT_EQ(drives_->Run(L"add VQGUARD00006 --disk-letter E --cd-letter F"), 0);
    ASSERT_EQ(drives_->RunPumping(L"plug VQGUARD00006"), 0);
    ASSERT_TRUE(WaitForBoxes(person, 2));
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"MessageBoxNoServer"));
    EXPECT_EQ(person.Boxes()[1].text, GetLangText(L"MessageBoxFolderNotSecured"));
    EXPECT_EQ(person.Boxes()[1].caption, GetLangText(L"MessageBoxPrompts"));

    Settle(4000);  // time enough for a server that was wrongly started to show itself
    EXPECT_FALSE(IsProcessRunning(L"VelquoraSSDServer.exe"));
    if (registered.empty()) {
        EXPECT_EQ(ServiceState(), 0u) << "nothing registered";
    } else {
        EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_EQ(service_registration::StartTypeOf(kServiceName), static_cast<DWORD>(SERVICE_DISABLED));
        EXPECT_EQ(testsupport::ServiceBinaryPath(kServiceName), registered) << "never pointed at the folder";
    }
    held.reset();
    foreign.Restore();
}

INSTANTIATE_TEST_SUITE_P(Registrations, ServiceGuardForeignFolder,
                         ::testing::Values("", "\"C:\\Velquora Elsewhere\\VelquoraSSDServer.exe\"",
                                           "\"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe\""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "None" : info.index == 1 ? "Elsewhere" : "ProgramFolder");
                         });

}  // namespace
