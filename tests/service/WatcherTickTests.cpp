// One watcher tick against a scripted environment: which drives trigger a launch, and when the
// launch is armed again.

#include "service/DriveWatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Answers the tick from public fields that a test may change between ticks, and counts what the
// tick asks for. The counters are not reset, so an expected number in a multi-tick test is the
// total since the object was made.
class ScriptedEnvironment final : public watcher::Environment {
public:
    // Drives as (path-table index, state); the list order is the path-table order.
    std::vector<std::pair<int, SecurityState>> drives;
    bool clientRunning = false;
    bool launchSucceeds = true;
    int enumerations = 0;
    int launches = 0;
    int runningChecks = 0;
    std::vector<int> stateQueries;

    void Enumerate(DriveRecordList& records) override {
        ++enumerations;
        // Starting from an empty list makes a drive taken out of `drives` vanish from the records
        // at the next tick.
        records.clear();
        for (const auto& [index, state] : drives) {
            DriveRecord record;
            // Only the index is filled in. A drive's state can be learned only through
            // GetSecurityState, which is what makes `stateQueries` a full log of the drives looked
            // at.
            record.index = index;
            records.push_back(record);
        }
    }
    SecurityState GetSecurityState(int index) override {
        // Noted before the lookup, so a query for an index outside the script would show up in the
        // log as well.
        stateQueries.push_back(index);
        for (const auto& [driveIndex, state] : drives) {
            if (driveIndex == index) {
                return state;
            }
        }
        // An index that is not in the script answers like a drive whose query failed, which the
        // table below expects not to lead to a launch.
        return SecurityState::QueryFailed;
    }
    bool IsClientRunning() override {
        ++runningChecks;
        return clientRunning;
    }
    bool LaunchClient() override {
        ++launches;
        // A successful launch does not set `clientRunning`. After it IsClientRunning still answers
        // false, so only the flag in watcher::State can hold back a second launch.
        return launchSucceeds;
    }
};

using S = SecurityState;

// One row of the table: the script, the flag before the tick, and what one tick must have done to
// the environment and to the flag.
struct TickCase {
    const char* name;
    std::vector<std::pair<int, SecurityState>> drives;
    bool clientRunning;
    bool launchSucceeds;
    bool launchedBefore;
    int expectedLaunches;
    bool expectedLaunchedAfter;
    // Compared as a whole, so both the order of the queries and the point where they stop count.
    std::vector<int> expectedQueries;
};

TEST(WatcherTick, DecidesLaunchesFromTheFirstLockedDrive) {
    const TickCase cases[] = {
        {"no drive re-arms", {}, false, true, true, 0, false, {}},
        {"no drive re-arms while the client runs", {}, true, true, true, 0, false, {}},
        {"locked drive launches", {{0, S::Locked}}, false, true, false, 1, true, {0}},
        {"already launched for this attachment", {{0, S::Locked}}, false, true, true, 0, true, {0}},
        {"client already running", {{0, S::Locked}}, true, true, false, 0, false, {0}},
        {"failed launch stays armed", {{0, S::Locked}}, false, false, false, 1, false, {0}},
        {"unlocked keeps the flag", {{0, S::Unlocked}}, false, true, true, 0, true, {0}},
        {"open drive keeps a clear flag", {{0, S::NoPassword}}, false, true, false, 0, false, {0}},
        {"query failure is not locked", {{0, S::QueryFailed}, {1, S::UnrecognizedReply}}, false, true, false, 0,
         false, {0, 1}},
        {"second of two drives locked", {{0, S::Unlocked}, {1, S::Locked}}, false, true, false, 1, true, {0, 1}},
        {"stops at the first locked drive", {{2, S::Locked}, {5, S::Locked}, {7, S::Unlocked}}, false, true, false,
         1, true, {2}},
    };
    // Each row gets a fresh environment and state, so no counter or flag carries over from the row
    // before. `item.name` tells in a failure message which row broke.
    for (const TickCase& item : cases) {
        ScriptedEnvironment environment;
        environment.drives = item.drives;
        environment.clientRunning = item.clientRunning;
        environment.launchSucceeds = item.launchSucceeds;
        watcher::State state;
        state.clientLaunched = item.launchedBefore;
        EXPECT_EQ(watcher::Tick(environment, state, true), watcher::TickOutcome::Continue) << item.name;
        EXPECT_EQ(environment.enumerations, 1) << item.name;
        EXPECT_EQ(environment.launches, item.expectedLaunches) << item.name;
        EXPECT_EQ(state.clientLaunched, item.expectedLaunchedAfter) << item.name;
        EXPECT_EQ(environment.stateQueries, item.expectedQueries) << item.name;
        // The records hold every drive even when the queries stop early: the row with drives 2, 5
        // and 7 expects three records but a single query, for drive 2.
        EXPECT_EQ(state.records.size(), item.drives.size()) << item.name;
    }
}

TEST(WatcherTick, LeavesWithoutScanningOnceRunningIsCleared) {
    ScriptedEnvironment environment;
    // A locked drive with a clear flag would launch in a normal tick, so zero launches here comes
    // from the cleared running argument and not from an empty script.
    environment.drives = {{0, S::Locked}};
    watcher::State state;
    EXPECT_EQ(watcher::Tick(environment, state, false), watcher::TickOutcome::Leave);
    EXPECT_EQ(environment.enumerations, 0);
    EXPECT_EQ(environment.launches, 0);
}

TEST(WatcherTick, LaunchesOncePerAttachment) {
    ScriptedEnvironment environment;
    watcher::State state;
    environment.drives = {{0, S::Locked}};
    // Launched, then the user closes the client while the drive stays locked: nothing more.
    for (int tick = 0; tick < 5; ++tick) {
        (void)watcher::Tick(environment, state, true);
    }
    // The first of the five ticks launches and sets the flag; the other four find it set.
    EXPECT_EQ(environment.launches, 1);
    // Every drive detached for one tick, then a locked one again: one more launch.
    environment.drives.clear();
    (void)watcher::Tick(environment, state, true);
    // The tick without drives has cleared the flag. Of the two ticks that follow, the first
    // launches for drive 3 and the second is held back, which makes 1 + 1 = 2 in total.
    environment.drives = {{3, S::Locked}};
    (void)watcher::Tick(environment, state, true);
    (void)watcher::Tick(environment, state, true);
    EXPECT_EQ(environment.launches, 2);
}

TEST(WatcherTick, RetriesAFailedLaunchAtEveryTick) {
    ScriptedEnvironment environment;
    environment.drives = {{0, S::Locked}};
    environment.launchSucceeds = false;
    watcher::State state;
    for (int tick = 0; tick < 4; ++tick) {
        (void)watcher::Tick(environment, state, true);
    }
    // A failed launch leaves the flag clear, so each of the four ticks tries again.
    EXPECT_EQ(environment.launches, 4);
    EXPECT_FALSE(state.clientLaunched);
    environment.launchSucceeds = true;
    (void)watcher::Tick(environment, state, true);
    (void)watcher::Tick(environment, state, true);
    // Four failed tries plus one that succeeds make five; the last tick adds none because the flag
    // is set by then.
    EXPECT_EQ(environment.launches, 5);
    EXPECT_TRUE(state.clientLaunched);
}

TEST(WatcherTick, ClientStartedByHandThenClosedIsStartedAgain) {
    ScriptedEnvironment environment;
    environment.drives = {{0, S::Locked}};
    environment.clientRunning = true;
    watcher::State state;
    (void)watcher::Tick(environment, state, true);
    // Finding the client running prevents the launch but does not set the flag. If it did, the
    // tick after the client closes would stay idle.
    EXPECT_EQ(environment.launches, 0);
    environment.clientRunning = false;  // the user closes the client the watcher did not start
    (void)watcher::Tick(environment, state, true);
    EXPECT_EQ(environment.launches, 1);
}

// Pins the order of the checks: the drive states and the flag come first, and IsClientRunning is
// asked only when both still leave room for a launch.
TEST(WatcherTick, WalksTheProcessListOnlyWhenALockedDriveMayNeedALaunch) {
    const struct {
        const char* name;
        std::vector<std::pair<int, SecurityState>> drives;
        bool launchedBefore;
        int expectedChecks;
    } cases[] = {
        {"no drive", {}, false, 0},
        {"open and unlocked drives", {{0, S::NoPassword}, {1, S::Unlocked}}, false, 0},
        {"locked drive", {{0, S::Locked}}, false, 1},
        {"locked drive, already launched", {{0, S::Locked}}, true, 0},
    };
    for (const auto& item : cases) {
        ScriptedEnvironment environment;
        environment.drives = item.drives;
        watcher::State state;
        state.clientLaunched = item.launchedBefore;
        (void)watcher::Tick(environment, state, true);
        EXPECT_EQ(environment.runningChecks, item.expectedChecks) << item.name;
    }
}

}  // namespace
