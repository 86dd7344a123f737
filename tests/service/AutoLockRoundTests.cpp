// The service's lock with the computer in this process, from the handler to the drives: each
// notification with the setting on and off, over four emulated drives at once (no password,
// locked, open, open with files in use), through the handler's request and the round the watcher
// runs for it, with the lock operation and drive gate of the window and the tool and the
// emulator's library loaded by name. Files in use are the volume seam's refusal, as the system
// refuses a volume lock while files are open.

#include "Emulator.h"
#include "LoggedEvents.h"
#include "OrganisationPolicyValues.h"
#include "TestSupport.h"
#include "TestText.h"

#include "client/drives/AttachedDrives.h"
#include "client/operations/AutoLockSettings.h"
#include "client/volumes/VolumeAccess.h"
#include "common/DriveManager.h"
#include "service/AutoLock.h"
#include "service/AutoLockDecision.h"
#include "service/ServiceHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const wchar_t* kNoPassword = L"VQALNOPASS01";
constexpr const wchar_t* kLocked = L"VQALLOCKED01";
constexpr const wchar_t* kOpen = L"VQALOPEN0001";
constexpr const wchar_t* kFilesOpen = L"VQALBUSY0001";

// Volumes that lock, flush and dismount, except the one with files open, which refuses its lock
// until it was dismounted.
class VolumesWithFilesOpen final : public VolumeAccess {
public:
    explicit VolumesWithFilesOpen(char busyLetter) : busy_(busyLetter) {}
    DWORD Open(char letter, std::unique_ptr<OpenVolume>& volume) override {
        volume = std::make_unique<Volume>(letter == busy_);
        return ERROR_SUCCESS;
    }

private:
    class Volume final : public OpenVolume {
    public:
        explicit Volume(bool filesOpen) : filesOpen_(filesOpen) {}
        DWORD Lock() override { return filesOpen_ ? ERROR_ACCESS_DENIED : ERROR_SUCCESS; }
        DWORD Flush() override { return ERROR_SUCCESS; }
        // As the system's dismount, it cuts the open files off the volume.
        DWORD Dismount() override {
            filesOpen_ = false;
            return ERROR_SUCCESS;
        }

    private:
        bool filesOpen_;
    };
    char busy_;
};

struct RoundCase {
    const char* name;
    DWORD control;
    DWORD eventType;
    bool settingOn;
    std::optional<DWORD> lockPolicy;    // LockWhenComputerLocks, when set
    std::optional<DWORD> forcedPolicy;  // AllowForcedLock, when set
    bool locks;
};

const RoundCase kCases[] = {
    {"SessionLocksSettingOn", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK, true, {}, {}, true},
    {"SessionSignsOutSettingOn", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGOFF, true, {}, {}, true},
    {"ComputerSuspendsSettingOn", SERVICE_CONTROL_POWEREVENT, PBT_APMSUSPEND, true, {}, {}, true},
    {"SessionUnlocksSettingOn", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_UNLOCK, true, {}, {}, false},
    {"ComputerResumesSettingOn", SERVICE_CONTROL_POWEREVENT, PBT_APMRESUMEAUTOMATIC, true, {}, {}, false},
    {"SessionLocksSettingOff", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK, false, {}, {}, false},
    {"SessionSignsOutSettingOff", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGOFF, false, {}, {}, false},
    {"ComputerSuspendsSettingOff", SERVICE_CONTROL_POWEREVENT, PBT_APMSUSPEND, false, {}, {}, false},
    // The organisation's policy overrides the setting either way.
    {"SessionLocksSettingOffPolicyOn", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK, false, 1, {}, true},
    {"ComputerSuspendsSettingOffPolicyOn", SERVICE_CONTROL_POWEREVENT, PBT_APMSUSPEND, false, 1, {}, true},
    {"SessionUnlocksSettingOffPolicyOn", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_UNLOCK, false, 1, {}, false},
    {"SessionLocksSettingOnPolicyOff", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK, true, 0, {}, false},
    // Forced locks allowed: files open no longer keep a drive open; not allowed: as not set.
    {"SessionLocksForcedLockAllowed", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK, true, {}, 1, true},
    {"SessionLocksForcedLockNotAllowed", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK, true, {}, 0, true},
    {"SessionLocksPolicyOnForcedLockAllowed", SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOCK, false, 1, 1, true},
};

class AutoLockRoundTest : public ::testing::TestWithParam<RoundCase> {
protected:
    void SetUp() override {
        const std::wstring name = testsupport::Wide(std::string("AutoLockRound-") + GetParam().name);
        drives_ = std::make_unique<EmulatorDrives>(name);
        auto_lock::Location location;
        location.settingsPath = L"Software\\VelquoraTests\\AutoLock\\" + name + L"\\Settings";
        location.stayedOpenPath = L"Software\\VelquoraTests\\AutoLock\\" + name + L"\\StayedOpen";
        location.lockedPath = L"Software\\VelquoraTests\\AutoLock\\" + name + L"\\Locked";
        settings_ = std::make_unique<auto_lock::AutoLockSettings>(location);
        ASSERT_TRUE(drives_->AddAndPlug(kNoPassword, L""));
        ASSERT_TRUE(drives_->AddAndPlug(kLocked, L"--password abc123 --locked"));
        ASSERT_TRUE(drives_->AddAndPlug(kOpen, L"--password abc123"));
        ASSERT_TRUE(drives_->AddAndPlug(kFilesOpen, L"--password abc123"));
        manager_ = std::make_unique<DriveManager>();
        ASSERT_NE(manager_->entries(), nullptr) << "the emulator's JMUsbDll.dll did not bind";
    }
    void TearDown() override {
        manager_.reset();
        (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\VelquoraTests\\AutoLock");
        drives_.reset();
    }

    char DataLetter(const wchar_t* serial) {
        for (const AttachedDrive& drive : ListAttachedDrives(*manager_)) {
            if (drive.target.key == testsupport::Narrow(serial) && !drive.dataLetters.empty()) {
                return drive.dataLetters.front();
            }
        }
        ADD_FAILURE() << testsupport::Narrow(serial) << " has no letter";
        return 0;
    }

    std::unique_ptr<EmulatorDrives> drives_;
    std::unique_ptr<auto_lock::AutoLockSettings> settings_;
    std::unique_ptr<DriveManager> manager_;
};

TEST_P(AutoLockRoundTest, LocksEveryOpenDriveWithAPasswordAndNotesTheOneWithFilesOpen) {
    const RoundCase& c = GetParam();
    testsupport::OrganisationPolicyValues policies;
    if (c.lockPolicy) {
        ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", *c.lockPolicy));
    }
    if (c.forcedPolicy) {
        ASSERT_TRUE(policies.Set(L"AllowForcedLock", *c.forcedPolicy));
    }
    const bool forced = c.forcedPolicy == 1u;
    ServiceHost host("VelquoraAutoLockRoundTest");
    host.running = 1;
    host.autoLockSetting = c.settingOn;
    host.autoLockRequest.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_TRUE(host.autoLockRequest);

    EXPECT_EQ(host.HandleControl(c.control, c.eventType), static_cast<DWORD>(NO_ERROR));
    AutoLockRound round;
    testsupport::RecordedEvents events;
    if (::WaitForSingleObject(host.autoLockRequest.get(), 0) == WAIT_OBJECT_0) {
        VolumesWithFilesOpen volumes(DataLetter(kFilesOpen));
        SystemAutoLock environment(*manager_, volumes, *settings_, nullptr);
        environment.UseEventLog(events);
        round = LockOpenDrives(environment);
    }

    EXPECT_EQ(round.locked, c.locks ? (forced ? 2 : 1) : 0);
    EXPECT_EQ(round.stayedOpen, c.locks && !forced ? 1 : 0);
    EXPECT_EQ(round.failed, 0);
    EXPECT_EQ(drives_->PasswordState(kNoPassword), "no-password");
    EXPECT_EQ(drives_->PasswordState(kLocked), "locked");
    EXPECT_EQ(drives_->PasswordState(kOpen), c.locks ? "locked" : "unlocked");
    EXPECT_TRUE(drives_->Attached(kOpen)) << "restarted, never unplugged";
    EXPECT_EQ(drives_->PasswordState(kFilesOpen), c.locks && forced ? "locked" : "unlocked")
        << "files open: forced only where the organisation allows it";
    // The note is for a drive that stayed open; a forced lock leaves none.
    EXPECT_EQ(settings_->StayedOpen(testsupport::Narrow(kFilesOpen)), c.locks && !forced);
    for (const wchar_t* serial : {kNoPassword, kLocked, kOpen}) {
        EXPECT_FALSE(settings_->StayedOpen(testsupport::Narrow(serial))) << testsupport::Narrow(serial);
    }
    // Only the drives the round locked are kept from their sealed copies, for every account.
    EXPECT_EQ(settings_->IsLockedByComputer(testsupport::Narrow(kOpen)), c.locks);
    EXPECT_EQ(settings_->IsLockedByComputer(testsupport::Narrow(kFilesOpen)), c.locks && forced);
    for (const wchar_t* serial : {kNoPassword, kLocked}) {
        EXPECT_FALSE(settings_->IsLockedByComputer(testsupport::Narrow(serial))) << testsupport::Narrow(serial);
    }
    // The log tells an automatic lock from one by hand, and the drive that stayed open.
    std::vector<std::pair<audit::EventId, std::wstring>> written;
    for (const testsupport::RecordedEvents::Entry& entry : events.entries()) {
        written.emplace_back(entry.id, entry.subject);
    }
    std::vector<std::pair<audit::EventId, std::wstring>> expected;
    if (c.locks) {
        expected.emplace_back(audit::EventId::LockedAutomatically, kOpen);
        expected.emplace_back(forced ? audit::EventId::LockedAutomatically : audit::EventId::AutomaticLockRefusedInUse,
                              kFilesOpen);
    }
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(EachNotificationAndSetting, AutoLockRoundTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundCase>& info) { return std::string(info.param.name); });

// Another program of the suite acts on the open drive (the window unlocking it, a vqssd command):
// the round leaves it to them and writes no note.
TEST(AutoLockRoundGate, ADriveAnotherProgramActsOnIsLeftAlone) {
    EmulatorDrives drives(L"AutoLockRound-Gate");
    ASSERT_TRUE(drives.AddAndPlug(kOpen, L"--password abc123"));
    DriveManager manager;
    ASSERT_NE(manager.entries(), nullptr);
    auto_lock::Location location;
    location.settingsPath = L"Software\\VelquoraTests\\AutoLockGate\\Settings";
    location.stayedOpenPath = L"Software\\VelquoraTests\\AutoLockGate\\StayedOpen";
    location.lockedPath = L"Software\\VelquoraTests\\AutoLockGate\\Locked";
    const auto_lock::AutoLockSettings settings(location);

    AutoLockRound round;
    {
        const DriveGate held = DriveGate::Take(testsupport::Narrow(kOpen));
        ASSERT_TRUE(held.held());
        // The gate belongs to the thread that took it: the round runs on another, as the watcher.
        std::thread([&] {
            VolumesWithFilesOpen volumes(0);
            SystemAutoLock environment(manager, volumes, settings, nullptr);
            round = LockOpenDrives(environment);
        }).join();
    }
    EXPECT_EQ(round.untouched, 1);
    EXPECT_EQ(round.locked, 0);
    EXPECT_EQ(drives.PasswordState(kOpen), "unlocked");
    EXPECT_FALSE(settings.StayedOpen(testsupport::Narrow(kOpen)));
    EXPECT_FALSE(settings.IsLockedByComputer(testsupport::Narrow(kOpen)));
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\VelquoraTests\\AutoLockGate");
}

}  // namespace
