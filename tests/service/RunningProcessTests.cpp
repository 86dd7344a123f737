// The watcher's question whether the client runs, against real processes: only the program's own
// file counts, the instance found is held while it runs, and its end is seen at the next question.

#include "service/RunningProcess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ChildProcess;
using testsupport::ProgramFolder;

constexpr const char* kProbeName = "runningprobe.exe";

std::string TemporaryFolder() {
    char temporary[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temporary);
    return temporary;
}

std::string ProbePath() { return TemporaryFolder() + kProbeName; }
// A program of the same name in a folder of its own: a squatter of the probe's name.
std::string SquatterFolder() { return TemporaryFolder() + "runningprobe-squatter"; }
std::string SquatterPath() { return SquatterFolder() + "\\" + kProbeName; }

class RunningProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::OwnTokenIsElevated()) {
            GTEST_SKIP() << "not elevated: no process this test starts is an instance";
        }
        testsupport::TerminateProcessesNamed(kProbeName);
        ASSERT_TRUE(::CopyFileA((ProgramFolder() + "standin.exe").c_str(), ProbePath().c_str(), FALSE));
        ASSERT_TRUE(testsupport::CreateFolders(SquatterFolder()));
        ASSERT_TRUE(::CopyFileA((ProgramFolder() + "standin.exe").c_str(), SquatterPath().c_str(), FALSE));
    }
    void TearDown() override {
        testsupport::TerminateProcessesNamed(kProbeName);
        ::DeleteFileA(ProbePath().c_str());
        ::DeleteFileA((ProbePath() + ".starts").c_str());
        ::DeleteFileA((ProbePath() + ".environment").c_str());
        testsupport::RemoveTree(SquatterFolder());
    }
};

TEST_F(RunningProcessTest, FollowsTheProgramThroughStartsAndEnds) {
    watcher::RunningProcess probe(kProbeName, ProbePath());
    EXPECT_FALSE(probe.IsRunning());

    ChildProcess first;
    ASSERT_TRUE(first.Start(testsupport::QuotedPath(ProbePath())));
    EXPECT_TRUE(probe.IsRunning());
    EXPECT_TRUE(probe.IsRunning());  // the held process answers

    first.Terminate();
    ASSERT_TRUE(first.WaitForExit(testsupport::kProcessGoesMs));
    EXPECT_FALSE(probe.IsRunning());

    // A second start, while nothing is held, is found by the next question.
    ChildProcess second;
    ASSERT_TRUE(second.Start(testsupport::QuotedPath(ProbePath())));
    EXPECT_TRUE(probe.IsRunning());
    second.Terminate();
    ASSERT_TRUE(second.WaitForExit(testsupport::kProcessGoesMs));
    EXPECT_FALSE(probe.IsRunning());
}

TEST_F(RunningProcessTest, TheHeldProcessEndingWhileAnotherRunsStillCountsTheOther) {
    watcher::RunningProcess probe(kProbeName, ProbePath());
    ChildProcess first;
    ASSERT_TRUE(first.Start(testsupport::QuotedPath(ProbePath())));
    ASSERT_TRUE(probe.IsRunning());
    ChildProcess second;
    ASSERT_TRUE(second.Start(testsupport::QuotedPath(ProbePath())));

    first.Terminate();
    ASSERT_TRUE(first.WaitForExit(testsupport::kProcessGoesMs));
    EXPECT_TRUE(probe.IsRunning());
    second.Terminate();
    ASSERT_TRUE(second.WaitForExit(testsupport::kProcessGoesMs));
    EXPECT_FALSE(probe.IsRunning());
}

TEST_F(RunningProcessTest, OtherNamesAndFoldersDoNotCount) {
    ChildProcess running;
    ASSERT_TRUE(running.Start(testsupport::QuotedPath(ProbePath())));
    const struct {
        const char* name;
        std::string path;
        bool counts;
    } cases[] = {
        {kProbeName, ProbePath(), true},
        {"RunningProbe.exe", ProbePath(), false},
        {"runningprobe", ProbePath(), false},
        {"probe.exe", ProbePath(), false},
        {kProbeName, SquatterPath(), false},  // the program named is not the one running
        {kProbeName, "", false},
    };
    for (const auto& c : cases) {
        watcher::RunningProcess other(c.name, c.path);
        EXPECT_EQ(other.IsRunning(), c.counts) << c.name << " at " << c.path;
    }
}

// A program of the probe's name started from another folder is no instance of it, however long
// it runs; the probe's own process counts beside it.
TEST_F(RunningProcessTest, AProcessOfTheNameFromAnotherFolderDoesNotCount) {
    watcher::RunningProcess probe(kProbeName, ProbePath());
    ChildProcess squatter;
    ASSERT_TRUE(squatter.Start(testsupport::QuotedPath(SquatterPath())));
    EXPECT_FALSE(probe.IsRunning());
    EXPECT_FALSE(probe.IsRunning());

    ChildProcess own;
    ASSERT_TRUE(own.Start(testsupport::QuotedPath(ProbePath())));
    EXPECT_TRUE(probe.IsRunning());
    own.Terminate();
    ASSERT_TRUE(own.WaitForExit(5000));
    EXPECT_FALSE(probe.IsRunning()) << "the squatter still runs";
}

// The list names the client, but the identifier belongs to a process of another image (this
// test program): that process is no client, neither held nor counted.
std::vector<DWORD> g_listedIds;
std::vector<DWORD> ListedIds(const char*) { return g_listedIds; }

TEST(RunningProcessSeam, AListedIdentifierOfAnotherImageDoesNotCount) {
    watcher::RunningProcess client("VelquoraSSD.exe", "C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSD.exe",
                                   &ListedIds);
    g_listedIds = {::GetCurrentProcessId()};
    EXPECT_FALSE(client.IsRunning());
    g_listedIds = {};
    EXPECT_FALSE(client.IsRunning());
}

TEST(RunningProcessSeam, TheProgramListedAfterAnotherImageIsFoundAndHeld) {
    if (!testsupport::OwnTokenIsElevated()) {
        GTEST_SKIP() << "not elevated: this test program is no instance";
    }
    char ownPath[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, ownPath, MAX_PATH), 0u);
    watcher::RunningProcess self("service_tests.exe", ownPath, &ListedIds);
    // An identifier of no process, then this test program's own.
    g_listedIds = {0xFFFFFFF0u, ::GetCurrentProcessId()};
    EXPECT_TRUE(self.IsRunning());
    g_listedIds = {};
    EXPECT_TRUE(self.IsRunning()) << "held: the list is not asked while it runs";
}

}  // namespace
