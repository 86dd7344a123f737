// vqssd lock, run as a script runs it, on an emulated drive whose letter is mapped into the
// prefix with its volume device: refused with the "drive in use" code while another program has
// the volume to itself, nothing reset; then locked, and the files written before are there after
// the tool unlocks the drive again. A refused lock names the programs holding the volume; a
// locked drive is locked already; the forced lock (through the volume seam, since Wine grants a
// lock with files open) keeps what was written and flushed.

#include "Emulator.h"
#include "LoggedEvents.h"
#include "TestFolders.h"
#include "TestProcesses.h"
#include "TestSupport.h"
#include "TestText.h"
#include "ToolInProcess.h"
#include "VolumeDevices.h"
#include "base/Win32Handles.h"
#include "client/text/LanguageFile.h"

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

std::string ProgramFileName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string name = testsupport::Narrow(std::wstring(path, length));
    return name.substr(name.find_last_of("\\/") + 1);
}

// The programs holding the volume are named, in the text and in the JSON form, with a way on.
TEST(ToolLockTest, ARefusedLockNamesTheProgramsHoldingTheVolume) {
    EmulatorDrives drives(L"tool-lock-holders");
    ASSERT_TRUE(drives.AddAndPlug(L"VQTOOLLOCK02", L"--password abc123 --disk-letter P --cd-letter Q"));
    VolumeDevices devices(drives);
    MAP_VOLUME_OR_END(devices, 'P');
    base::UniqueFileHandle file(::CreateFileW(L"P:\\held.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                              CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.valid()) << ::GetLastError();
    base::UniqueFileHandle volume(::CreateFileW(L"\\\\.\\P:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(volume.valid()) << ::GetLastError();
    const std::string holder = ProgramFileName() + " (" + std::to_string(::GetCurrentProcessId()) + ")";

    const testsupport::ProcessResult text = testsupport::RunBesideTest(L"vqssd.exe", {"lock", "P:"});
    EXPECT_EQ(text.exitCode, kDriveInUse) << Said(text);
    EXPECT_NE(text.errors.find("Programs using it: " + holder), std::string::npos) << Said(text);
    EXPECT_NE(text.errors.find("vqssd lock --force"), std::string::npos) << Said(text);

    const testsupport::ProcessResult json = testsupport::RunBesideTest(L"vqssd.exe", {"lock", "P:", "--json"});
    EXPECT_EQ(json.exitCode, kDriveInUse) << Said(json);
    EXPECT_NE(json.output.find("\"reason\":\"volumeInUse\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("{\"processId\":" + std::to_string(::GetCurrentProcessId()) + ",\"program\":\"" +
                               ProgramFileName() + "\"}"),
              std::string::npos)
        << json.output;
    EXPECT_EQ(drives.PasswordState(L"VQTOOLLOCK02"), "unlocked");
}

// Locking a locked drive is done: a script that locks at log-off goes on.
TEST(ToolLockTest, ALockedDriveIsLockedAlready) {
    EmulatorDrives drives(L"tool-lock-locked");
    ASSERT_TRUE(drives.AddAndPlug(L"VQTOOLLOCK03", L"--password abc123 --locked --disk-letter P --cd-letter Q"));
    const testsupport::ProcessResult text = testsupport::RunBesideTest(L"vqssd.exe", {"lock", "P:"});
    EXPECT_EQ(text.exitCode, 0u) << Said(text);
    EXPECT_NE(text.output.find("The drive P: (VQTOOLLOCK03) is already locked."), std::string::npos) << Said(text);
    const testsupport::ProcessResult json = testsupport::RunBesideTest(L"vqssd.exe", {"lock", "P:", "--json"});
    EXPECT_EQ(json.exitCode, 0u) << Said(json);
    EXPECT_NE(json.output.find("\"result\":\"success\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"state\":\"locked\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"reason\":\"alreadyLocked\""), std::string::npos) << json.output;
    EXPECT_EQ(drives.PasswordState(L"VQTOOLLOCK03"), "locked");
}

// lock --force with a file held open for writing: what was written and flushed before is on the
// drive after an unlock, and the tool says that the programs lost their open files.
TEST(ToolLockTest, ForcedLockWithAFileHeldOpenLosesNothingFlushed) {
    languageFile = L"English.ini";
    EmulatorDrives drives(L"tool-lock-forced");
    ASSERT_TRUE(drives.AddAndPlug(L"VQTOOLLOCK04", L"--password abc123 --disk-letter P --cd-letter Q"));
    VolumeDevices devices(drives);
    MAP_VOLUME_OR_END(devices, 'P');
    const std::string written = "written and flushed before lock --force";
    base::UniqueFileHandle open(::CreateFileW(L"P:\\open.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                              0, nullptr));
    ASSERT_TRUE(open.valid()) << ::GetLastError();
    DWORD done = 0;
    ASSERT_TRUE(::WriteFile(open.get(), written.data(), static_cast<DWORD>(written.size()), &done, nullptr));
    ASSERT_TRUE(::FlushFileBuffers(open.get())) << ::GetLastError();

    FilesOpenVolumes refusing;
    const CapturedRun refused = RunCaptured({L"lock", L"P:"}, &Elevated, nullptr, 0, &refusing);
    EXPECT_EQ(refused.code, ToolExit::DriveInUse) << refused.errors;
    EXPECT_EQ(drives.PasswordState(L"VQTOOLLOCK04"), "unlocked");

    FilesOpenVolumes volumes;
    const CapturedRun forced = RunCaptured({L"lock", L"P:", L"--force", L"--json"}, &Elevated, nullptr, 0, &volumes);
    ASSERT_EQ(forced.code, ToolExit::Success) << forced.errors << forced.output;
    EXPECT_NE(forced.errors.find("Files were open on P:, and the programs using them lost those files"),
              std::string::npos)
        << forced.errors;
    EXPECT_NE(forced.output.find("\"dismountedWithFilesOpen\":[\"P\"]"), std::string::npos) << forced.output;
    EXPECT_EQ(drives.PasswordState(L"VQTOOLLOCK04"), "locked");
    open.reset();

    const testsupport::ProcessResult unlocked =
        testsupport::RunBesideTest(L"vqssd.exe", {"unlock", "P:", "--password-stdin"}, {std::string("abc123\n")});
    ASSERT_EQ(unlocked.exitCode, 0u) << Said(unlocked);
    ASSERT_TRUE(testsupport::EntryExists(L"P:\\open.txt")) << "the file written before the forced lock is gone";
    EXPECT_EQ(testsupport::ReadTextFile("P:\\open.txt"), written);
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
