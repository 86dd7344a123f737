// vqssd lock, run as a script runs it, on an emulated drive whose letter is mapped into the
// prefix with its volume device: refused with the "drive in use" code while another program has
// the volume to itself, nothing reset; then locked, and the files written before are there after
// the tool unlocks the drive again.

#include "Emulator.h"
#include "LoggedEvents.h"
#include "TestFolders.h"
#include "TestProcesses.h"
#include "TestSupport.h"
#include "VolumeDevices.h"
#include "base/Win32Handles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kSerial = L"VQTOOLLOCK01";
constexpr DWORD kDriveInUse = 4;

std::string Said(const testsupport::ProcessResult& run) { return run.output + run.errors; }

TEST(ToolLockTest, RefusedWhileInUseThenLockedWithTheFilesKept) {
    EmulatorDrives drives(L"tool-lock");
    ASSERT_TRUE(drives.AddAndPlug(kSerial, L"--password abc123 --disk-letter P --cd-letter Q"));
    VolumeDevices devices(drives);
    MAP_VOLUME_OR_END(devices, 'P');
    ASSERT_TRUE(testsupport::WriteTestFile(L"P:\\kept.txt", "written before the lock")) << ::GetLastError();

    {
        base::UniqueFileHandle holder(::CreateFileW(L"\\\\.\\P:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.valid()) << ::GetLastError();
        const testsupport::ProcessResult refused = testsupport::RunBesideTest(L"vqssd.exe", {"lock", "P:"});
        EXPECT_EQ(refused.exitCode, kDriveInUse) << Said(refused);
        EXPECT_NE(Said(refused).find("drive P:"), std::string::npos) << Said(refused);
        EXPECT_EQ(drives.PasswordState(kSerial), "unlocked");
    }

    const testsupport::ProcessResult locked = testsupport::RunBesideTest(L"vqssd.exe", {"lock", "P:", "--json"});
    ASSERT_EQ(locked.exitCode, 0u) << Said(locked);
    EXPECT_NE(locked.output.find("\"state\":\"locked\""), std::string::npos) << locked.output;
    EXPECT_EQ(drives.PasswordState(kSerial), "locked");
    EXPECT_EQ(::GetFileAttributesW(L"P:\\kept.txt"), INVALID_FILE_ATTRIBUTES) << "locked: the volume is hidden";

    const testsupport::ProcessResult unlocked =
        testsupport::RunBesideTest(L"vqssd.exe", {"unlock", "P:", "--password-stdin"}, {std::string("abc123\n")});
    ASSERT_EQ(unlocked.exitCode, 0u) << Said(unlocked);
    ASSERT_TRUE(testsupport::EntryExists(L"P:\\kept.txt")) << "the file written before the lock is gone";
    EXPECT_EQ(testsupport::ReadTextFile("P:\\kept.txt"), "written before the lock");
}

// A drive's owner's story with the tool, as the Application log tells it: a lock refused while a
// program holds the volume, the lock, a wrong password, the unlock, a new password, the lock again
// and the reset of the locked drive. Every event names the drive, the account and the
// tool, and none holds any of the passwords.
TEST(ToolLockTest, EveryActionOfAStoryIsInTheEventLogWithoutAPassword) {
    SKIP_UNLESS_EVENTS_READABLE();
    constexpr const char* kKey = "VQTOOLSTORY1";
    const std::vector<std::string> passwords = {"abc123", "wrong9", "fresh77"};
    EmulatorDrives drives(L"tool-story");
    ASSERT_TRUE(drives.AddAndPlug(testsupport::Wide(kKey), L"--password abc123 --disk-letter P --cd-letter Q"));
    VolumeDevices devices(drives);
    MAP_VOLUME_OR_END(devices, 'P');
    const std::wstring tool = testsupport::ProgramFolderWithSlash() + L"vqssd.exe";
    std::vector<testsupport::LoggedEvent> events;
    auto run = [&](const std::vector<std::string>& arguments, const std::string& input, DWORD exitCode) {
        const testsupport::ProcessResult result = testsupport::RunTracingEvents(tool, arguments, input);
        EXPECT_EQ(result.exitCode, exitCode) << arguments[0] << ": " << result.output << result.errors;
        for (const testsupport::LoggedEvent& event : testsupport::LoggedEvents(result.errors)) events.push_back(event);
    };

    {
        base::UniqueFileHandle holder(::CreateFileW(L"\\\\.\\P:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.valid()) << ::GetLastError();
        run({"lock", "P:"}, "", kDriveInUse);
    }
    run({"lock", "P:"}, "", 0);
    run({"unlock", kKey, "--password-stdin"}, "wrong9\n", 3);
    run({"unlock", kKey, "--password-stdin"}, "abc123\n", 0);
    run({"change-password", "P:", "--password-stdin"}, "abc123\nfresh77\n", 0);
    run({"lock", "P:"}, "", 0);
    run({"reset", kKey, "--confirm", kKey}, "", 0);

    using audit::EventId;
    EXPECT_EQ(testsupport::EventIds(events),
              (std::vector<EventId>{EventId::LockRefusedInUse, EventId::LockedByHand, EventId::UnlockTypedRefused,
                                    EventId::UnlockedTyped, EventId::PasswordChanged, EventId::LockedByHand,
                                    EventId::ResetStarted, EventId::ResetFinished}));
    const std::wstring account = audit::ProcessAccountName();
    for (const testsupport::LoggedEvent& event : events) {
        SCOPED_TRACE(event.id);
        ASSERT_EQ(event.strings.size(), 4u);
        EXPECT_EQ(event.strings[0], testsupport::Wide(kKey));
        EXPECT_EQ(event.strings[1], account);
        EXPECT_EQ(event.strings[2], L"vqssd.exe");
        EXPECT_EQ(event.type, audit::FindEvent(static_cast<audit::EventId>(event.id))->type);
    }
    for (const std::string& password : passwords) {
        EXPECT_TRUE(testsupport::EventsHolding(events, password).empty()) << "an event holds a password";
    }
}

}  // namespace
