// The drive watcher inside the running service, against emulated drives (bridgesim) and a
// stand-in client at the client's fixed path that records every start.

#include "ProgramRun.h"
#include "TestSupport.h"
#include "service/DriveWatcher.h"
#include "service/ServiceHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

constexpr const char* kName = "VelquoraSSDServer";
constexpr const char* kClientFolder = "C:\\ProgramData\\Halvenmoor\\VelquoraSSD";
constexpr const char* kClientExe = "VelquoraSSD.exe";
// Longer than three ticks: time enough for the watcher to have acted if it were going to.
constexpr DWORD kQuietWaitMs = 3500;
constexpr DWORD kLaunchTimeoutMs = 20000;

std::string Quote(const std::string& path) {
    std::string quoted(1, '"');
    quoted.append(path);
    quoted.push_back('"');
    return quoted;
}

std::string StartsFile() { return std::string(watcher::kClientPath) + ".starts"; }
int Starts() { return CountLines(StartsFile()); }

bool Bridgesim(const std::string& arguments) {
    std::string output;
    DWORD code = RunToEnd(Quote(ProgramFolder() + "bridgesim.exe") + " " + arguments, 30000, &output);
    if (code != 0) {
        std::printf("bridgesim %s: exit %lu: %s\n", arguments.c_str(), code, output.c_str());
    }
    return code == 0;
}

void RemoveAllDrives() {
    std::string output;
    RunToEnd(Quote(ProgramFolder() + "bridgesim.exe") + " list", 30000, &output);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string serial;
        // Drive lines start with the 12-character serial; other lines say there is none.
        if (fields >> serial && serial.size() == 12) {
            (void)Bridgesim("remove " + serial);
        }
    }
}

bool PlaceStandInClient() {
    return ::CopyFileA((ProgramFolder() + "standin.exe").c_str(), watcher::kClientPath, FALSE) != FALSE;
}

class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PathExists(ProgramFolder() + "bridgesim.exe") || !PathExists(ProgramFolder() + "JMUsbDll.dll")) {
            GTEST_SKIP() << "the drive emulator is not built";
        }
        TerminateProcessesNamed(kClientExe);
        ASSERT_TRUE(RemoveService(kName));
        RemoveAllDrives();
        RemoveTree(kClientFolder);
        ASSERT_TRUE(CreateFolders(kClientFolder));
        ASSERT_TRUE(PlaceStandInClient());
        // The real service, installed and started by running the program by hand.
        ProgramRun run = RunProgramAnsweringBoxes(Quote(ProgramFolder() + "VelquoraSSDServer.exe"), PressOk);
        ASSERT_TRUE(run.ended);
        ASSERT_TRUE(run.boxes.empty());
        ASSERT_TRUE(WaitForServiceState(kName, SERVICE_RUNNING, 20000));
    }
    void TearDown() override {
        EXPECT_TRUE(RemoveService(kName));
        TerminateProcessesNamed(kClientExe);
        RemoveAllDrives();
        RemoveTree(kClientFolder);
    }

    static bool WaitForStarts(int count) {
        const ULONGLONG since = ::GetTickCount64();
        const bool reached = WaitFor([count] { return Starts() >= count; }, kLaunchTimeoutMs, 100);
        std::printf("client start %d seen after %llu ms\n", count,
                    static_cast<unsigned long long>(::GetTickCount64() - since));
        return reached;
    }
};

TEST_F(WatcherTest, LockedDriveStartsTheClientOncePerAttachment) {
    ASSERT_TRUE(Bridgesim("add VQLOCKED0001 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0001"));
    ASSERT_TRUE(WaitForStarts(1));
    EXPECT_TRUE(WaitFor([] { return CountProcessesNamed(kClientExe) == 1; }, 5000));

    // The user closes the client while the drive stays attached and locked: nothing more.
    EXPECT_EQ(TerminateProcessesNamed(kClientExe), 1);
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(CountProcessesNamed(kClientExe), 0);

    // Every drive detached for a while, then the locked drive again: one more start.
    ASSERT_TRUE(Bridgesim("unplug VQLOCKED0001"));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 1);
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0001"));
    ASSERT_TRUE(WaitForStarts(2));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 2);
}

TEST_F(WatcherTest, UnlockedAndPasswordFreeDrivesStartNothing) {
    ASSERT_TRUE(Bridgesim("add VQOPEN000001"));
    ASSERT_TRUE(Bridgesim("add VQUNLOCK0001 --password secret1"));
    ASSERT_TRUE(Bridgesim("plug VQOPEN000001"));
    ASSERT_TRUE(Bridgesim("plug VQUNLOCK0001"));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 0);
    EXPECT_EQ(CountProcessesNamed(kClientExe), 0);

    // Locking the attached drive is what starts the client.
    ASSERT_TRUE(Bridgesim("lock VQUNLOCK0001"));
    EXPECT_TRUE(WaitForStarts(1));
}

TEST_F(WatcherTest, SecondOfTwoDrivesBeingLockedStartsTheClient) {
    ASSERT_TRUE(Bridgesim("add VQFIRST00001 --password secret1"));
    ASSERT_TRUE(Bridgesim("add VQSECOND0001 --password secret2 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQFIRST00001"));
    ASSERT_TRUE(Bridgesim("plug VQSECOND0001"));
    ASSERT_TRUE(WaitForStarts(1));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 1);
}

TEST_F(WatcherTest, MissingClientIsTriedAgainAtEveryTick) {
    ASSERT_TRUE(::DeleteFileA(watcher::kClientPath));
    ASSERT_TRUE(Bridgesim("add VQLOCKED0002 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0002"));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(CountProcessesNamed(kClientExe), 0);

    // The failed launches did not count as a launch: once the program is there, it starts.
    ASSERT_TRUE(PlaceStandInClient());
    EXPECT_TRUE(WaitForStarts(1));
}

TEST_F(WatcherTest, ClientStartedByHandAndClosedLaterIsStartedAgain) {
    ChildProcess byHand;
    ASSERT_TRUE(byHand.Start(Quote(watcher::kClientPath)));
    ASSERT_TRUE(WaitForStarts(1));
    ASSERT_TRUE(Bridgesim("add VQLOCKED0003 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0003"));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 1) << "the client runs: nothing is started";

    byHand.Terminate();
    EXPECT_TRUE(WaitForStarts(2)) << "the watcher had not started it itself";
}

}  // namespace
