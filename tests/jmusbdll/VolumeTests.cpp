// The disk unit's volume: partition, format with a label, the LUN change, the CD unit's program
// files, and drive letters mapped by the project's script.

#include "EmulatorTestSupport.h"

namespace emutest {
namespace {

constexpr const char* kVolumeSerial = "VQ0000000004";

using Volumes = EmulatorTest;

// The drive type Wine's registry gives a letter ("cdrom"), or "" when none.
std::wstring CdromMark(const wchar_t* letter) {
    HKEY drives = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wine\\Drives", 0, KEY_READ, &drives) != ERROR_SUCCESS) {
        return {};
    }
    base::UniqueRegistryKey key(drives);
    wchar_t type[16] = {};
    DWORD size = sizeof type - sizeof type[0];
    if (::RegQueryValueExW(key.get(), letter, nullptr, nullptr, reinterpret_cast<BYTE*>(type), &size) != ERROR_SUCCESS) {
        return {};
    }
    return type;
}

TEST_F(Volumes, FormatEmptiesTheVolumeAndSetsTheLabel) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kVolumeSerial));
    std::wstring disk = DiskFolder(kVolumeSerial);
    ASSERT_TRUE(WriteTestFile(disk + L"\\old.txt", "old"));
    ASSERT_TRUE(::CreateDirectoryW((disk + L"\\folder").c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(disk + L"\\folder\\inner.txt", "inner"));

    Path64 path(DiskPath(kVolumeSerial));
    EXPECT_EQ(sdk_->AP_DiskPartition(path.bytes, 0), 1);
    EXPECT_TRUE(FolderEntries(disk).empty()) << "a new partition table loses the old volume";
    ASSERT_TRUE(WriteTestFile(disk + L"\\again.txt", "again"));
    EXPECT_EQ(sdk_->AP_FormatDisk(path.bytes, "exFAT", "VELQUORA", 0, 1), 1);
    EXPECT_EQ(FolderEntries(disk), std::vector<std::string>{".windows-label"});
    EXPECT_EQ(ReadTextFile(disk + L"\\.windows-label"), "VELQUORA");
}

TEST_F(Volumes, PartitionAndFormatRefuseBadArgumentsAndLockedDrives) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kVolumeSerial, {"--password", "pw", "--locked"}));
    Path64 path(DiskPath(kVolumeSerial));
    EXPECT_EQ(sdk_->AP_DiskPartition(path.bytes, 0), 0) << "locked";
    EXPECT_EQ(sdk_->AP_FormatDisk(path.bytes, "exFAT", "VELQUORA", 0, 1), 0) << "locked";
    ASSERT_EQ(sdk_->AP_Login(path.bytes, PasswordField32("pw").bytes), 1);
    EXPECT_EQ(sdk_->AP_DiskPartition(path.bytes, 1), 0) << "mode 0 only";
    EXPECT_EQ(sdk_->AP_FormatDisk(path.bytes, "HFS", "VELQUORA", 0, 1), 0) << "unknown file system";
    EXPECT_EQ(sdk_->AP_FormatDisk(path.bytes, "exFAT", "TWELVE_CHARS", 0, 1), 0) << "label too long";
    EXPECT_EQ(sdk_->AP_FormatDisk(path.bytes, nullptr, "VELQUORA", 0, 1), 0);
    EXPECT_EQ(sdk_->AP_FormatDisk(path.bytes, "exfat", "DATA", 0, 1), 1) << "file system names ignore case";
    EXPECT_EQ(ReadTextFile(DiskFolder(kVolumeSerial) + L"\\.windows-label"), "DATA");
}

TEST_F(Volumes, LunChangeAnswersOneForLunZero) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kVolumeSerial));
    EXPECT_EQ(sdk_->AP_ChangeLunNumber(Path64(DiskPath(kVolumeSerial)).bytes, 0), 1);
    EXPECT_EQ(sdk_->AP_ChangeLunNumber(Path64(CdPath(kVolumeSerial)).bytes, 0), 1);
    EXPECT_EQ(sdk_->AP_ChangeLunNumber(Path64(DiskPath(kVolumeSerial)).bytes, 2), 0);
    EXPECT_EQ(sdk_->AP_ChangeLunNumber(Path64(DiskPath("VQ0000000098")).bytes, 0), 0);
}

TEST_F(Volumes, TheCdUnitCarriesTheSuitesFilesFoundBesideTheTool) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kVolumeSerial));
    std::wstring programs = DriveFolder(kVolumeSerial) + L"\\cd\\windows";
    ASSERT_TRUE(FolderExists(programs));
    EXPECT_TRUE(FileExists(programs + L"\\JMUsbDll.dll"));
    // Whatever else of the suite is built lies beside the tool and must be carried too.
    for (const wchar_t* name : {L"VelquoraSSD.exe", L"VelquoraSSDServer.exe", L"VelquoraSSD_Clear.exe"}) {
        EXPECT_EQ(FileExists(programs + L"\\" + name), FileExists(testsupport::ProgramFolderWithSlash() + name)) << Narrow(name);
    }
    EXPECT_EQ(FolderExists(programs + L"\\skin"), FolderExists(testsupport::ProgramFolderWithSlash() + L"skin"));
}

// The script maps the letters into the prefix; Wine then shows the folders as drives.
TEST_F(Volumes, MappedLettersShowTheVolumeWithItsLabelAndHideItWhileLocked) {
    wchar_t prefix[MAX_PATH] = {};
    wchar_t source[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) == 0 ||
        ::GetEnvironmentVariableW(L"VELQUORA_SOURCE_DIR", source, MAX_PATH) == 0) {
        GTEST_SKIP() << "needs WINEPREFIX and VELQUORA_SOURCE_DIR (run through CTest under Wine)";
    }
    std::string stateUnix = UnixPath(stateFolder_);
    if (stateUnix.empty()) {
        GTEST_SKIP() << "not running under Wine";
    }
    // Letters no other test uses.
    ASSERT_NO_FATAL_FAILURE(
        AddDrive(kVolumeSerial, {"--password", "pw", "--disk-letter", "P", "--cd-letter", "Q"}));
    ASSERT_EQ(sdk_->AP_FormatDisk(Path64(DiskPath(kVolumeSerial)).bytes, "exFAT", "VELQUORA", 0, 1), 1);

    std::wstring script = std::wstring(source) + L"/scripts/map-drive-letters.sh";
    auto runScript = [&](const std::wstring& options) {
        std::wstring commandLine = L"/bin/bash \"" + script + L"\" --state-dir \"" +
                                   Wide(stateUnix) + L"\" --quiet " + options + L" \"" + prefix + L"\"";
        return RunUnixProgram(L"Z:\\bin\\bash", commandLine);
    };
    ASSERT_TRUE(runScript(L""));
    // Wine starts the script natively and does not wait for it: wait for its links.
    bool mapped = false;
    for (int wait = 0; wait < 200 && !mapped; ++wait) {
        mapped = FileExists(L"P:\\.windows-label") && FileExists(L"Q:\\windows\\JMUsbDll.dll");
        if (!mapped) {
            ::Sleep(100);
        }
    }
    ASSERT_TRUE(mapped) << "P: and Q: were not mapped";
    // Each letter has its volume device beside it: \\.\P: opens as a volume.
    auto volumeOpens = [] {
        base::UniqueFileHandle volume(::CreateFileW(L"\\\\.\\P:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_EXISTING, 0, nullptr));
        return volume.valid();
    };
    bool deviceMapped = false;
    for (int wait = 0; wait < 200 && !deviceMapped; ++wait) {
        deviceMapped = volumeOpens();
        if (!deviceMapped) {
            ::Sleep(100);
        }
    }
    EXPECT_TRUE(deviceMapped) << "P: has no volume device";
    // A program started now sees the volume. Its label (the folder's ".windows-label") is what
    // Wine's mount manager read when it learnt the letter, which is at its next start only, so
    // here the label is read from the folder.
    ProcessResult probe = testsupport::RunBesideTest(L"jmusbdll_volume_probe.exe", {"P"});
    EXPECT_EQ(probe.output.substr(0, 7), "type=3 ") << probe.output << probe.errors;
    EXPECT_NE(probe.output.find(" free=1"), std::string::npos) << probe.output;
    EXPECT_EQ(ReadTextFile(L"P:\\.windows-label"), "VELQUORA");
    // The script marks the CD-ROM letter last.
    std::wstring type;
    for (int wait = 0; wait < 200 && type.empty(); ++wait) {
        type = CdromMark(L"q:");
        if (type.empty()) {
            ::Sleep(100);
        }
    }
    EXPECT_EQ(type, L"cdrom") << "the CD-ROM letter was not marked";

    ASSERT_TRUE(WriteTestFile(L"P:\\through-the-letter.txt", "x"));
    EXPECT_TRUE(FileExists(DiskFolder(kVolumeSerial) + L"\\through-the-letter.txt"));
    ULARGE_INTEGER freeBytes{};
    EXPECT_TRUE(::GetDiskFreeSpaceExW(L"P:\\", &freeBytes, nullptr, nullptr));

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"lock", kVolumeSerial}));
    EXPECT_FALSE(::GetDiskFreeSpaceExW(L"P:\\", &freeBytes, nullptr, nullptr)) << "locked: the letter leads nowhere";
    probe = testsupport::RunBesideTest(L"jmusbdll_volume_probe.exe", {"P"});
    EXPECT_NE(probe.output.find("free=0"), std::string::npos) << probe.output;
    EXPECT_FALSE(FileExists(L"P:\\through-the-letter.txt"));
    ASSERT_EQ(sdk_->AP_Login(Path64(DiskPath(kVolumeSerial)).bytes, PasswordField32("pw").bytes), 1);
    EXPECT_TRUE(FileExists(L"P:\\through-the-letter.txt"));

    ASSERT_TRUE(runScript(L"--unmap"));
    bool unmapped = false;
    for (int wait = 0; wait < 200 && !unmapped; ++wait) {
        unmapped = !FolderExists(L"P:\\") && !FolderExists(L"Q:\\") && CdromMark(L"q:").empty() && !volumeOpens();
        if (!unmapped) {
            ::Sleep(100);
        }
    }
    EXPECT_TRUE(unmapped) << "--unmap left the links or the volume devices";
}

}  // namespace
}  // namespace emutest
