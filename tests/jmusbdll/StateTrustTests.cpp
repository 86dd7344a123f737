// What the emulator trusts of its shared state: only whole files of its own making (trailer,
// unique serials, texts within the SDK's buffers, its own iteration count), a file cut short by
// a power loss is detected, two processes updating at once lose nothing and never leave a torn
// file, and who may redirect the state folder.

#include "EmulatorTestSupport.h"

#include "sim/StateFile.h"
#include "sim/StateStore.h"

#include "TestProcesses.h"
#include "base/Win32Handles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace emutest;

jmsim::SimState TwoDrives() {
    jmsim::SimState state;
    for (const char* serial : {"AAAABBBBCCCC", "DDDDEEEEFFFF"}) {
        jmsim::SimDrive drive;
        drive.serial = serial;
        drive.passwordState = jmsim::PasswordState::Locked;
        drive.password.salt.fill(7);
        drive.password.digest.fill(9);
        drive.failures["AP_Login"] = 2;
        state.drives.push_back(drive);
    }
    return state;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(StateTrust, OnlyWholeFilesOfTheEmulatorsOwnMakingAreTrusted) {
    const std::string valid = jmsim::SerializeState(TwoDrives());
    jmsim::SimState parsed;
    ASSERT_TRUE(jmsim::ParseState(valid, parsed));
    ASSERT_EQ(parsed.drives.size(), 2u);

    struct Case {
        const char* name;
        std::string text;
    };
    const Case rejected[] = {
        {"duplicate serial", Replace(valid, "drive DDDDEEEEFFFF", "drive AAAABBBBCCCC")},
        {"lowered iteration count", Replace(valid, "iterations 20000", "iterations 1")},
        {"raised iteration count", Replace(valid, "iterations 20000", "iterations 20001")},
        {"product beyond its buffer", Replace(valid, "product VELQUORA SSD", "product " + std::string(64, 'P'))},
        {"vendor beyond its buffer", Replace(valid, "vendor VELQUORA", "vendor " + std::string(64, 'V'))},
        {"revision beyond its buffer", Replace(valid, "revision 1.00", "revision " + std::string(42, 'R'))},
        {"control character in a text", Replace(valid, "product VELQUORA SSD", "product VELQ\x01")},
        {"failure entry name beyond its limit", Replace(valid, "fail AP_Login 2", "fail " + std::string(64, 'E') + " 2")},
        {"trailer count wrong", Replace(valid, "end-of-state 2", "end-of-state 3")},
        {"trailer missing", Replace(valid, "end-of-state 2\n", "")},
        {"text after the trailer", valid + "drive GGGGHHHHIIII\nend\n"},
        {"trailer in the earlier format", Replace(valid, "jmbridgesim-state 2", "jmbridgesim-state 1")},
        {"unknown format", Replace(valid, "jmbridgesim-state 2", "jmbridgesim-state 3")},
    };
    for (const Case& c : rejected) {
        SCOPED_TRACE(c.name);
        jmsim::SimState state = TwoDrives();
        EXPECT_FALSE(jmsim::ParseState(c.text, state));
        EXPECT_TRUE(state.drives.empty()) << "a rejected text leaves no state behind";
    }
    // The limits themselves are accepted.
    const std::string atLimits = Replace(Replace(valid, "product VELQUORA SSD", "product " + std::string(63, 'P')),
                                         "revision 1.00", "revision " + std::string(41, 'R'));
    EXPECT_TRUE(jmsim::ParseState(atLimits, parsed));
    // A file of an earlier build (no trailer) is read, with the same checks on its content.
    const std::string legacy =
        Replace(Replace(valid, "jmbridgesim-state 2", "jmbridgesim-state 1"), "end-of-state 2\n", "");
    EXPECT_TRUE(jmsim::ParseState(legacy, parsed));
    EXPECT_EQ(parsed.drives.size(), 2u);
    EXPECT_FALSE(jmsim::ParseState(Replace(legacy, "iterations 20000", "iterations 1"), parsed));
}

TEST(StateTrust, AFileCutShortAnywhereIsNotTrusted) {
    const std::string valid = jmsim::SerializeState(TwoDrives());
    ASSERT_GT(valid.size(), 40u);
    // Every length short of the last line's end, so also cuts right after a drive's "end".
    int accepted = 0;
    for (std::size_t length = 0; length + 1 < valid.size(); ++length) {
        jmsim::SimState state;
        if (jmsim::ParseState(valid.substr(0, length), state)) {
            ++accepted;
            ADD_FAILURE() << "a file cut to " << length << " of " << valid.size() << " bytes was trusted";
        }
    }
    EXPECT_EQ(accepted, 0);
}

class StateStoreTrustTest : public EmulatorTest {};

TEST_F(StateStoreTrustTest, AStateFileCutShortByAPowerLossIsReportedNotRead) {
    jmsim::StateStore store(stateFolder_);
    ASSERT_TRUE(store.Update([](jmsim::SimState& state) {
        state = TwoDrives();
        return true;
    }));
    const std::wstring path = store.StateFilePath();
    const std::string whole = ReadTextFile(path);
    ASSERT_FALSE(whole.empty());
    // What a power loss leaves of a file whose end never reached the disk.
    ASSERT_TRUE(WriteTestFile(path, whole.substr(0, whole.find("drive DDDDEEEEFFFF"))));
    jmsim::StateStore reader(stateFolder_);
    jmsim::SimState state;
    EXPECT_FALSE(reader.Read(state));
    EXPECT_TRUE(state.drives.empty());
    // And an update does not build on it.
    EXPECT_FALSE(reader.Update([](jmsim::SimState&) { return true; }));
    EXPECT_EQ(ReadTextFile(path), whole.substr(0, whole.find("drive DDDDEEEEFFFF")));
}

TEST_F(StateStoreTrustTest, TwoProcessesUpdatingAtOnceLoseNothingAndNeverTearTheFile) {
    jmsim::StateStore store(stateFolder_);
    ASSERT_TRUE(store.Update([](jmsim::SimState& state) {
        jmsim::SimDrive drive;
        drive.serial = "RACERACERACE";
        state.drives.push_back(drive);
        return true;
    }));
    constexpr int kUpdates = 60;
    std::vector<base::UniqueHandle> racers;
    for (const char* name : {"racer-a", "racer-b"}) {
        std::wstring commandLine = L"\"" + testsupport::ProgramFolderWithSlash() + L"jmusbdll_state_racer.exe\" " +
                                   std::to_wstring(kUpdates) + L" " + std::wstring(name, name + 7);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(testsupport::CreateProcessPatiently(nullptr, commandLine.data(), false, 0, &startup, &process));
        ::CloseHandle(process.hThread);
        racers.emplace_back(process.hProcess);
    }
    // Read all the while: every read finds a whole file.
    int reads = 0;
    int failedReads = 0;
    const HANDLE handles[] = {racers[0].get(), racers[1].get()};
    while (::WaitForMultipleObjects(2, handles, TRUE, 0) == WAIT_TIMEOUT && reads < 100000) {
        jmsim::StateStore reader(stateFolder_);
        jmsim::SimState state;
        ++reads;
        if (!reader.Read(state) || state.drives.size() != 1) {
            ++failedReads;
        }
    }
    ASSERT_EQ(::WaitForMultipleObjects(2, handles, TRUE, 120000), WAIT_OBJECT_0);
    for (const base::UniqueHandle& racer : racers) {
        DWORD exitCode = 1;
        ASSERT_TRUE(::GetExitCodeProcess(racer.get(), &exitCode));
        EXPECT_EQ(exitCode, 0u);
    }
    EXPECT_GT(reads, 0);
    EXPECT_EQ(failedReads, 0) << "of " << reads << " reads";
    jmsim::SimState final;
    ASSERT_TRUE(store.Read(final));
    ASSERT_EQ(final.drives.size(), 1u);
    EXPECT_EQ(final.drives[0].failures["racer-a"], kUpdates);
    EXPECT_EQ(final.drives[0].failures["racer-b"], kUpdates);
    // No temporary file is left behind.
    for (const std::string& name : FolderEntries(stateFolder_)) {
        EXPECT_EQ(name.find(".new"), std::string::npos) << name;
    }
}

TEST(StateTrust, OnlyTestProcessesMayRedirectTheStateFolder) {
    struct Case {
        bool localSystem;
        bool elevated;
        bool underWine;
        bool allowed;
    };
    const Case cases[] = {
        {false, false, false, true},  // an ordinary test process on Windows
        {false, true, false, false},  // the elevated client on Windows
        {true, true, false, false},   // the service
        {true, false, false, false},
        {false, true, true, true},    // Wine: every process looks elevated
        {true, true, true, false},    // the service under Wine
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jmsim::StateFolderOverrideAllowed(c.localSystem, c.elevated, c.underWine), c.allowed)
            << c.localSystem << c.elevated << c.underWine;
    }
}

}  // namespace
