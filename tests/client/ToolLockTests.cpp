// vqssd lock, run as a script runs it, on an emulated drive whose letter is mapped into the
// prefix with its volume device: refused with the "drive in use" code while another program has
// the volume to itself, nothing reset; then locked, and the files written before are there after
// the tool unlocks the drive again.

#include "Emulator.h"
#include "TestFolders.h"
#include "TestProcesses.h"
#include "TestSupport.h"
#include "VolumeDevices.h"
#include "base/Win32Handles.h"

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

}  // namespace
