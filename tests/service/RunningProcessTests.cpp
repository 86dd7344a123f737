// The watcher's question whether the client runs, against real processes: the process found is
// held while it runs, and its end is seen at the next question.

#include "service/RunningProcess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::ChildProcess;
using testsupport::ProgramFolder;

constexpr const char* kProbeName = "runningprobe.exe";

std::string ProbePath() {
    char temporary[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temporary);
    return std::string(temporary) + kProbeName;
}

std::string QuotedProbePath() {
    std::string quoted = "\"";
    quoted += ProbePath();
    quoted += '"';
    return quoted;
}

class RunningProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::TerminateProcessesNamed(kProbeName);
        ASSERT_TRUE(::CopyFileA((ProgramFolder() + "standin.exe").c_str(), ProbePath().c_str(), FALSE));
    }
    void TearDown() override {
        testsupport::TerminateProcessesNamed(kProbeName);
        ::DeleteFileA(ProbePath().c_str());
        ::DeleteFileA((ProbePath() + ".starts").c_str());
    }
};

TEST_F(RunningProcessTest, FollowsTheProgramThroughStartsAndEnds) {
    watcher::RunningProcess probe(kProbeName);
    EXPECT_FALSE(probe.IsRunning());

    ChildProcess first;
    ASSERT_TRUE(first.Start(QuotedProbePath()));
    EXPECT_TRUE(probe.IsRunning());
    EXPECT_TRUE(probe.IsRunning());  // the held process answers

    first.Terminate();
    ASSERT_TRUE(first.WaitForExit(testsupport::kProcessGoesMs));
    EXPECT_FALSE(probe.IsRunning());

    // A second start, while nothing is held, is found by the next question.
    ChildProcess second;
    ASSERT_TRUE(second.Start(QuotedProbePath()));
    EXPECT_TRUE(probe.IsRunning());
    second.Terminate();
    ASSERT_TRUE(second.WaitForExit(testsupport::kProcessGoesMs));
    EXPECT_FALSE(probe.IsRunning());
}

TEST_F(RunningProcessTest, TheHeldProcessEndingWhileAnotherRunsStillCountsTheOther) {
    watcher::RunningProcess probe(kProbeName);
    ChildProcess first;
    ASSERT_TRUE(first.Start(QuotedProbePath()));
    ASSERT_TRUE(probe.IsRunning());
    ChildProcess second;
    ASSERT_TRUE(second.Start(QuotedProbePath()));

    first.Terminate();
    ASSERT_TRUE(first.WaitForExit(testsupport::kProcessGoesMs));
    EXPECT_TRUE(probe.IsRunning());
    second.Terminate();
    ASSERT_TRUE(second.WaitForExit(testsupport::kProcessGoesMs));
    EXPECT_FALSE(probe.IsRunning());
}

TEST_F(RunningProcessTest, OtherNamesAndFoldersDoNotCount) {
    ChildProcess running;
    ASSERT_TRUE(running.Start(QuotedProbePath()));
    for (const char* name : {"RunningProbe.exe", "runningprobe", "probe.exe"}) {
        watcher::RunningProcess other(name);
        EXPECT_FALSE(other.IsRunning()) << name;
    }
}

// The listing names the client, but by the time the watcher opens the identifier it belongs to a
// process of another image (this test program): that process is never held for the client, so
// once the listing no longer names the client, the client counts as gone.
DWORD g_listedId = 0;
DWORD ListedId(const char*) { return g_listedId; }

TEST(RunningProcessSeam, AReusedIdentifierOfAnotherImageIsNotHeld) {
    watcher::RunningProcess client("VelquoraSSD.exe", &ListedId);
    g_listedId = ::GetCurrentProcessId();
    EXPECT_TRUE(client.IsRunning());  // the listing's word, this once
    g_listedId = 0;
    EXPECT_FALSE(client.IsRunning());
    EXPECT_FALSE(client.IsRunning());
}

}  // namespace
