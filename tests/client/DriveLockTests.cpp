// The drive lock apart from any window: the order of its volume calls and its refusals through
// the volume seam (a recording stand-in for the system's volumes and for the drive's chip), the
// open-files refusal on an emulated drive, and the whole lock for real on an emulated drive whose
// letters are mapped into the prefix with volume devices.

#include "Emulator.h"
#include "TestFolders.h"
#include "TestSupport.h"
#include "VolumeDevices.h"
#include "WaitBounds.h"
#include "base/Win32Handles.h"
#include "client/operations/DriveLock.h"
#include "client/drives/DriveSession.h"
#include "client/window/ProcessDriveManager.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- A recording stand-in --------------------------------------------------------------------------

// Everything the lock asked of the volumes and of the chip, in order: "open D", "lock D",
// "flush D", "dismount D", "close D", "reset".
std::vector<std::string> g_calls;
const char* g_letters = "DE";     // what JMGetDiskLetterEx reports; null: it fails
int g_resetAnswer = 1;            // what JMChipRstEx answers

int JMUSB_API FakeLetters(const char*, char* letters26) {
    if (g_letters == nullptr) {
        return 0;
    }
    std::memset(letters26, 0, jmusb::kLettersBytes);
    std::strncpy(letters26, g_letters, jmusb::kLettersBytes - 1);
    return 1;
}

int JMUSB_API FakeChipReset(const char*) {
    g_calls.emplace_back("reset");
    return g_resetAnswer;
}

sdk::EntryTable FakeEntries() {
    sdk::EntryTable entries;
    entries.JMGetDiskLetterEx = sdk::RequiredEntry<sdk::JMGetDiskLetterExEntry>(&FakeLetters);
    entries.JMChipRstEx = sdk::RequiredEntry<sdk::JMChipRstExEntry>(&FakeChipReset);
    return entries;
}

DriveTarget SomeDrive() {
    DriveTarget drive;
    std::strcpy(drive.path.bytes, "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQLOCKFAKE01\\0");
    drive.key = "VQLOCKFAKE01";
    return drive;
}

// One step of one volume that fails, with the system's error.
struct Failure {
    char letter = 0;
    std::string step;  // "open", "lock", "flush" or "dismount"
    DWORD error = ERROR_SUCCESS;
    int times = -1;    // how many of the step's calls fail; -1: every one
};

class RecordingVolume final : public OpenVolume {
public:
    RecordingVolume(char letter, const Failure& failure, const Failure& also)
        : letter_(letter), failure_(failure), also_(also) {}
    ~RecordingVolume() override { g_calls.push_back("close " + std::string(1, letter_)); }
    DWORD Lock() override { return Step("lock"); }
    DWORD Flush() override { return Step("flush"); }
    DWORD Dismount() override { return Step("dismount"); }

private:
    DWORD Step(const std::string& step) {
        g_calls.push_back(step + " " + std::string(1, letter_));
        for (Failure* failure : {&failure_, &also_}) {
            if (failure->letter == letter_ && failure->step == step && failure->times != 0) {
                if (failure->times > 0) {
                    --failure->times;
                }
                return failure->error;
            }
        }
        return ERROR_SUCCESS;
    }
    char letter_;
    Failure failure_;
    Failure also_;
};

// The programs the stand-in says hold its volumes.
const std::vector<VolumeHolder> kHolders = {{4242, L"editor.exe"}, {77, L""}};

class RecordingVolumes final : public VolumeAccess {
public:
    explicit RecordingVolumes(Failure failure = {}, Failure also = {})
        : failure_(std::move(failure)), also_(std::move(also)) {}
    bool Holders(char letter, std::vector<VolumeHolder>& holders) override {
        g_calls.push_back("holders " + std::string(1, letter));
        holders = kHolders;
        return true;
    }
    DWORD Open(char letter, std::unique_ptr<OpenVolume>& volume) override {
        g_calls.push_back("open " + std::string(1, letter));
        if (failure_.letter == letter && failure_.step == "open") {
            return failure_.error;
        }
        volume = std::make_unique<RecordingVolume>(letter, failure_, also_);
        return ERROR_SUCCESS;
    }

private:
    Failure failure_;
    Failure also_;
};

std::string Joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) {
        text += (text.empty() ? "" : ", ") + call;
    }
    return text;
}

const char* OutcomeName(DriveLockOutcome outcome) {
    switch (outcome) {
        case DriveLockOutcome::Locked: return "locked";
        case DriveLockOutcome::VolumeInUse: return "in use";
        case DriveLockOutcome::VolumeUnavailable: return "unavailable";
        case DriveLockOutcome::ResetFailed: return "reset failed";
    }
    return "?";
}

TEST(DriveLockTest, VolumeCallsAndRefusals) {
    const std::string allFine =
        "open D, lock D, flush D, dismount D, open E, lock E, flush E, dismount E, reset, close D, close E";
    struct Case {
        const char* name;
        const char* letters;  // null: the SDK cannot report them
        Failure failure;
        int resetAnswer;
        DriveLockOutcome outcome;
        char letter;
        DWORD error;
        std::string notDismounted;
        std::string calls;
        LockForm form = LockForm::Normal;
        std::string dismountedInUse = "";
        Failure also = {};  // a second step that fails
    };
    const Case cases[] = {
        {"every volume locked, flushed and dismounted, then the reset", "DE", {}, 1, DriveLockOutcome::Locked, 0,
         ERROR_SUCCESS, "", allFine},
        {"files open on the second volume: nothing is reset", "DE", {'E', "lock", ERROR_ACCESS_DENIED}, 1,
         DriveLockOutcome::VolumeInUse, 'E', ERROR_ACCESS_DENIED, "",
         "open D, lock D, flush D, dismount D, open E, lock E, close E, close D, holders E"},
        {"a volume opened by somebody without sharing", "DE", {'D', "open", ERROR_SHARING_VIOLATION}, 1,
         DriveLockOutcome::VolumeInUse, 'D', ERROR_SHARING_VIOLATION, "", "open D, holders D"},
        {"a volume that cannot be opened", "DE", {'E', "open", ERROR_FILE_NOT_FOUND}, 1,
         DriveLockOutcome::VolumeUnavailable, 'E', ERROR_FILE_NOT_FOUND, "",
         "open D, lock D, flush D, dismount D, open E, close D"},
        {"a lock refused for another reason", "DE", {'D', "lock", ERROR_INVALID_FUNCTION}, 1,
         DriveLockOutcome::VolumeUnavailable, 'D', ERROR_INVALID_FUNCTION, "", "open D, lock D, close D"},
        {"a flush that fails", "DE", {'D', "flush", ERROR_IO_DEVICE}, 1, DriveLockOutcome::VolumeUnavailable, 'D',
         ERROR_IO_DEVICE, "", "open D, lock D, flush D, close D"},
        {"a dismount refused after the lock is noted and passed", "DE", {'D', "dismount", ERROR_INVALID_PARAMETER},
         1, DriveLockOutcome::Locked, 0, ERROR_SUCCESS, "D", allFine},
        {"the chip refuses the reset", "DE", {}, 0, DriveLockOutcome::ResetFailed, 0, ERROR_GEN_FAILURE, "",
         allFine},
        {"letters unknown: nothing is opened or reset", nullptr, {}, 1, DriveLockOutcome::VolumeUnavailable, 0,
         ERROR_NOT_FOUND, "", ""},
        {"no letter at all: the chip alone", "", {}, 1, DriveLockOutcome::Locked, 0, ERROR_SUCCESS, "", "reset"},
        // The forced form: a volume with files open is flushed, dismounted under them and locked
        // again; where it still refuses, or cannot be flushed, nothing is reset.
        {"forced: files open on the second volume", "DE", {'E', "lock", ERROR_ACCESS_DENIED, 1}, 1,
         DriveLockOutcome::Locked, 0, ERROR_SUCCESS, "",
         "open D, lock D, flush D, dismount D, open E, lock E, flush E, dismount E, lock E, flush E, dismount E, "
         "reset, close D, close E",
         LockForm::Forced, "E"},
        {"forced: a dismount the system refuses, the second lock decides", "DE", {'D', "lock", ERROR_ACCESS_DENIED, 1},
         1, DriveLockOutcome::Locked, 0, ERROR_SUCCESS, "D",
         "open D, lock D, flush D, dismount D, lock D, flush D, dismount D, open E, lock E, flush E, dismount E, "
         "reset, close D, close E",
         LockForm::Forced, "D", {'D', "dismount", ERROR_INVALID_PARAMETER}},
        {"not forced: files open stop it as before", "DE", {'E', "lock", ERROR_ACCESS_DENIED, 1}, 1,
         DriveLockOutcome::VolumeInUse, 'E', ERROR_ACCESS_DENIED, "",
         "open D, lock D, flush D, dismount D, open E, lock E, close E, close D, holders E"},
        {"forced: still refused after the dismount", "DE", {'D', "lock", ERROR_ACCESS_DENIED}, 1,
         DriveLockOutcome::VolumeInUse, 'D', ERROR_ACCESS_DENIED, "",
         "open D, lock D, flush D, dismount D, lock D, close D, holders D", LockForm::Forced, "D"},
        {"forced: a flush that fails before the dismount", "DE", {'D', "lock", ERROR_ACCESS_DENIED, 1}, 1,
         DriveLockOutcome::VolumeUnavailable, 'D', ERROR_IO_DEVICE, "", "open D, lock D, flush D, close D",
         LockForm::Forced, "", {'D', "flush", ERROR_IO_DEVICE}},
        {"forced: a volume opened without sharing cannot be forced", "DE", {'D', "open", ERROR_SHARING_VIOLATION}, 1,
         DriveLockOutcome::VolumeInUse, 'D', ERROR_SHARING_VIOLATION, "", "open D, holders D", LockForm::Forced},
        {"forced: a lock refused for another reason is not forced", "DE", {'D', "lock", ERROR_INVALID_FUNCTION}, 1,
         DriveLockOutcome::VolumeUnavailable, 'D', ERROR_INVALID_FUNCTION, "", "open D, lock D, close D",
         LockForm::Forced},
        {"letters in either case, each once", "dD", {}, 1, DriveLockOutcome::Locked, 0, ERROR_SUCCESS, "",
         "open D, lock D, flush D, dismount D, reset, close D"},
    };
    const sdk::EntryTable entries = FakeEntries();
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        g_calls.clear();
        g_letters = item.letters;
        g_resetAnswer = item.resetAnswer;
        RecordingVolumes volumes(item.failure, item.also);
        const DriveLockResult result = LockDrive(entries, SomeDrive(), volumes, item.form);
        EXPECT_STREQ(OutcomeName(result.outcome), OutcomeName(item.outcome));
        EXPECT_EQ(result.letter, item.letter);
        EXPECT_EQ(result.error, item.error);
        EXPECT_EQ(result.notDismounted, item.notDismounted);
        EXPECT_EQ(result.dismountedInUse, item.dismountedInUse);
        EXPECT_EQ(Joined(g_calls), item.calls);
        // Only a volume in use names its holders, asked once the lock's own handles are closed.
        const bool inUse = item.outcome == DriveLockOutcome::VolumeInUse;
        EXPECT_EQ(result.holdersKnown, inUse);
        EXPECT_EQ(result.holders.size(), inUse ? kHolders.size() : 0u);
    }
    g_letters = "DE";
    g_resetAnswer = 1;
}

TEST(DriveLockTest, AnEmptyDriveAsksNothing) {
    g_calls.clear();
    RecordingVolumes volumes;
    const DriveLockResult result = LockDrive(FakeEntries(), DriveTarget{}, volumes);
    EXPECT_EQ(result.outcome, DriveLockOutcome::VolumeUnavailable);
    EXPECT_TRUE(g_calls.empty()) << Joined(g_calls);
}

// Only the disk unit's letters are the volumes that hold data: a drive named by its CD-ROM unit
// is not locked at all, rather than reset under a disk volume left mounted.
TEST(DriveLockTest, ADriveNamedByItsCdUnitIsRefused) {
    g_calls.clear();
    DriveTarget cdUnit = SomeDrive();
    std::strcpy(cdUnit.path.bytes, "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQLOCKFAKE01\\CD");
    RecordingVolumes volumes;
    const DriveLockResult result = LockDrive(FakeEntries(), cdUnit, volumes);
    EXPECT_EQ(result.outcome, DriveLockOutcome::VolumeUnavailable);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_NOT_FOUND));
    EXPECT_TRUE(g_calls.empty()) << Joined(g_calls);
}

TEST(DriveLockTest, ErrorsThatMeanTheVolumeIsInUse) {
    struct Case {
        DWORD error;
        bool inUse;
    };
    const Case cases[] = {{ERROR_ACCESS_DENIED, true},       {ERROR_SHARING_VIOLATION, true},
                          {ERROR_LOCK_VIOLATION, true},      {ERROR_FILE_NOT_FOUND, false},
                          {ERROR_INVALID_PARAMETER, false},  {ERROR_NOT_READY, false}};
    for (const Case& item : cases) {
        EXPECT_EQ(MeansVolumeInUse(item.error), item.inUse) << item.error;
    }
}

// ---- Emulated drives -------------------------------------------------------------------------------

constexpr unsigned long kChipResetMs = testsupport::kWindowFollowsMs;  // detach, a second, attach again

bool WaitUntil(const std::function<bool()>& done, unsigned long timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (::GetTickCount64() >= end) {
            return false;
        }
        ::Sleep(100);
    }
    return true;
}

class EmulatedDriveLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("lock-") + info->name();
        drives_ = std::make_unique<EmulatorDrives>(std::wstring(name.begin(), name.end()));
        manager_ = AcquireProcessDriveManager();
        ASSERT_NE(manager_, nullptr);
        ASSERT_NE(manager_->entries(), nullptr) << "the emulator's library was not bound";
    }
    void TearDown() override { drives_.reset(); }

    // The drive's disk unit as a listing sees it now; empty when it is not listed.
    DriveTarget Listed(const std::wstring& serial) {
        DriveRecordList records;
        manager_->Enumerate(records);
        const std::string key(serial.begin(), serial.end());
        for (const DriveRecord& record : records) {
            if (record.shortTail && IdentityKey(record.description) == key) {
                DriveTarget drive;
                drive.path = manager_->CopyPath(record.index);
                drive.key = key;
                return drive;
            }
        }
        return {};
    }
    // The drive restarted by a chip reset: attached again, in `state`.
    bool BackIn(const std::wstring& serial, const std::string& state) {
        return WaitUntil([&] { return drives_->Attached(serial) && drives_->PasswordState(serial) == state; },
                         kChipResetMs);
    }

    std::unique_ptr<EmulatorDrives> drives_;
    DriveManager* manager_ = nullptr;
};

// Files open on the volume: the lock is refused with the drive's letter, nothing is reset; once
// the files are closed, the same lock goes through.
TEST_F(EmulatedDriveLockTest, OpenFilesRefuseTheLockAndTryAgainWorks) {
    const std::wstring serial = L"VQLOCK000001";
    ASSERT_TRUE(drives_->AddAndPlug(serial, L"--password abc123 --disk-letter P --cd-letter Q"));
    ASSERT_EQ(drives_->PasswordState(serial), "unlocked");
    const DriveTarget drive = Listed(serial);
    ASSERT_FALSE(drive.empty());

    g_calls.clear();
    RecordingVolumes filesOpen(Failure{'P', "lock", ERROR_ACCESS_DENIED});
    const DriveLockResult refused = LockDrive(*manager_->entries(), drive, filesOpen);
    EXPECT_EQ(refused.outcome, DriveLockOutcome::VolumeInUse);
    EXPECT_EQ(refused.letter, 'P');
    EXPECT_EQ(refused.error, DWORD{ERROR_ACCESS_DENIED});
    EXPECT_EQ(Joined(g_calls), "open P, lock P, close P, holders P") << "the CD-ROM unit's Q: is left alone";
    ::Sleep(1500);  // a chip reset would have detached the drive by now
    EXPECT_TRUE(drives_->Attached(serial));
    EXPECT_EQ(drives_->PasswordState(serial), "unlocked");

    g_calls.clear();
    RecordingVolumes filesClosed;
    const DriveLockResult locked = LockDrive(*manager_->entries(), drive, filesClosed);
    EXPECT_EQ(locked.outcome, DriveLockOutcome::Locked);
    EXPECT_EQ(Joined(g_calls), "open P, lock P, flush P, dismount P, close P") << "the emulator's reset is no call here";
    EXPECT_TRUE(BackIn(serial, "locked"));
}

// The whole lock on the system's volumes: the drive's letter mapped into the prefix with its
// volume device, a file written through the letter; a program that holds the volume alone makes
// the lock refuse with nothing reset; once it let go, the lock goes through and the file is there
// after an unlock.
TEST_F(EmulatedDriveLockTest, LockOnRealVolumesKeepsTheFiles) {
    const std::wstring serial = L"VQLOCK000002";
    ASSERT_TRUE(drives_->AddAndPlug(serial, L"--password abc123 --disk-letter P --cd-letter Q"));
    const DriveTarget drive = Listed(serial);
    ASSERT_FALSE(drive.empty());
    VolumeDevices devices(*drives_);
    MAP_VOLUME_OR_END(devices, 'P');
    ASSERT_TRUE(testsupport::WriteTestFile(L"P:\\kept.txt", "written before the lock")) << ::GetLastError();

    SystemVolumeAccess volumes;
    {
        // Another program has the volume to itself.
        base::UniqueFileHandle holder(
            ::CreateFileW(L"\\\\.\\P:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.valid()) << ::GetLastError();
        const DriveLockResult refused = LockDrive(*manager_->entries(), drive, volumes);
        EXPECT_EQ(refused.outcome, DriveLockOutcome::VolumeInUse) << "letter " << refused.letter << " error " << refused.error;
        EXPECT_EQ(refused.letter, 'P');
        ::Sleep(1500);
        EXPECT_TRUE(drives_->Attached(serial));
        EXPECT_EQ(drives_->PasswordState(serial), "unlocked");
    }

    const DriveLockResult result = LockDrive(*manager_->entries(), drive, volumes);
    ASSERT_EQ(result.outcome, DriveLockOutcome::Locked) << "letter " << result.letter << " error " << result.error;
    // Wine refuses every dismount of a volume device: noted in the result, the lock went on.
    RecordProperty("not_dismounted", result.notDismounted);
    ASSERT_TRUE(BackIn(serial, "locked"));
    EXPECT_NE(drives_->Output(L"show " + serial).find("locked"), std::string::npos);
    EXPECT_EQ(::GetFileAttributesW(L"P:\\kept.txt"), INVALID_FILE_ATTRIBUTES) << "locked: the volume is hidden";

    const DriveTarget back = Listed(serial);
    ASSERT_FALSE(back.empty());
    DriveManager::PathBuffer path = back.path;
    PasswordField password;
    ASSERT_TRUE(password.Assign("abc123"));
    ASSERT_EQ(manager_->entries()->AP_Login(path.bytes, password.bytes), 1);
    ASSERT_TRUE(testsupport::EntryExists(L"P:\\kept.txt")) << "the file written before the lock is gone";
    EXPECT_EQ(testsupport::ReadTextFile("P:\\kept.txt"), "written before the lock");
}

// The forced lock on the system's volumes, where a program keeps a file open for writing (under
// Wine through the seam that refuses the first lock as Windows does then): the volume is flushed
// before it is dismounted under the file, locked again and reset; what the program had written
// and flushed is on the drive after an unlock.
TEST_F(EmulatedDriveLockTest, ForcedLockKeepsWhatWasWrittenAndFlushed) {
    const std::wstring serial = L"VQLOCK000003";
    ASSERT_TRUE(drives_->AddAndPlug(serial, L"--password abc123 --disk-letter P --cd-letter Q"));
    const DriveTarget drive = Listed(serial);
    ASSERT_FALSE(drive.empty());
    VolumeDevices devices(*drives_);
    MAP_VOLUME_OR_END(devices, 'P');

    const std::string written = "written and flushed before the forced lock";
    base::UniqueFileHandle open(::CreateFileW(L"P:\\open.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                              0, nullptr));
    ASSERT_TRUE(open.valid()) << ::GetLastError();
    DWORD done = 0;
    ASSERT_TRUE(::WriteFile(open.get(), written.data(), static_cast<DWORD>(written.size()), &done, nullptr));
    ASSERT_TRUE(::FlushFileBuffers(open.get())) << ::GetLastError();

    FilesOpenVolumes filesOpen;
    const DriveLockResult refused = LockDrive(*manager_->entries(), drive, filesOpen);
    EXPECT_EQ(refused.outcome, DriveLockOutcome::VolumeInUse) << "never forced unless asked";
    EXPECT_TRUE(drives_->Attached(serial));
    EXPECT_EQ(drives_->PasswordState(serial), "unlocked");

    FilesOpenVolumes forcedVolumes;
    const DriveLockResult forced = LockDrive(*manager_->entries(), drive, forcedVolumes, LockForm::Forced);
    ASSERT_EQ(forced.outcome, DriveLockOutcome::Locked) << "letter " << forced.letter << " error " << forced.error;
    EXPECT_EQ(forced.dismountedInUse, "P");
    EXPECT_EQ(Joined(forcedVolumes.calls()), "lock P, flush P, dismount P, lock P, flush P, dismount P");
    ASSERT_TRUE(BackIn(serial, "locked"));
    open.reset();  // the program lets go of a handle the forced dismount took from it

    const DriveTarget back = Listed(serial);
    ASSERT_FALSE(back.empty());
    DriveManager::PathBuffer path = back.path;
    PasswordField password;
    ASSERT_TRUE(password.Assign("abc123"));
    ASSERT_EQ(manager_->entries()->AP_Login(path.bytes, password.bytes), 1);
    ASSERT_TRUE(testsupport::EntryExists(L"P:\\open.txt")) << "the file written before the forced lock is gone";
    EXPECT_EQ(testsupport::ReadTextFile("P:\\open.txt"), written);
}

}  // namespace
