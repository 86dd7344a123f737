// vqssd lock, run as a script runs it, on an emulated drive whose letter is mapped into the
// prefix with its volume device: refused with the "drive in use" code while another program has
// the volume to itself, nothing reset; then locked, and the files written before are there after
// the tool unlocks the drive again. A refused lock names the programs holding the volume; a
// locked drive is locked already; the forced lock (through the volume seam, since Wine grants a
// lock with files open) keeps what was written and flushed.

#include "Emulator.h"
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
    EXPECT_NE(json.output.find("\"reason\":\"filesOpen\""), std::string::npos) << json.output;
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
    EXPECT_NE(text.output.find("The drive P: Q: is already locked."), std::string::npos) << Said(text);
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
    const CapturedRun refused = RunCaptured({L"lock", L"P:"}, &Elevated, nullptr, &refusing);
    EXPECT_EQ(refused.code, ToolExit::DriveInUse) << refused.errors;
    EXPECT_EQ(drives.PasswordState(L"VQTOOLLOCK04"), "unlocked");

    FilesOpenVolumes volumes;
    const CapturedRun forced = RunCaptured({L"lock", L"P:", L"--force", L"--json"}, &Elevated, nullptr, &volumes);
    ASSERT_EQ(forced.code, ToolExit::Success) << forced.errors << forced.output;
    EXPECT_NE(forced.errors.find("Files were open on P:: the programs using them lost those files"),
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

}  // namespace
