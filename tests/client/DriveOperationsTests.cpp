// The drive operations in this process, as the window's jobs and the command-line tool call them:
// against emulated drives (the emulator's library loaded by name, each test with a state folder
// and a store of sealed copies of its own in the registry) and, where the emulator cannot go,
// against a scripted bridge library: two drives that report one identity key, and a drive with a
// CD-ROM volume beside one without (this program's prefix marks R: as a CD-ROM drive).

#include "Emulator.h"
#include "LoggedEvents.h"
#include "OrganisationPolicyValues.h"
#include "TestSupport.h"
#include "TestText.h"

#include "client/drives/AttachedDrives.h"
#include "client/operations/AutoLockSettings.h"
#include "client/operations/DriveGate.h"
#include "client/operations/DriveOperations.h"
#include "client/operations/ResetJob.h"
#include "client/trust/SealedValueName.h"
#include "client/trust/TrustedPasswords.h"
#include "client/volumes/FormatPrompt.h"
#include "client/volumes/VolumeAccess.h"
#include "common/DriveManager.h"
#include "common/ProcessUtils.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// How the outcomes read in a failure's message.
static const char* ResultName(OperationResult result) {
    switch (result) {
        case OperationResult::Done: return "Done";
        case OperationResult::StateChanged: return "StateChanged";
        case OperationResult::Gone: return "Gone";
        case OperationResult::InUse: return "InUse";
        case OperationResult::GateUntrusted: return "GateUntrusted";
        case OperationResult::SameKeyTwice: return "SameKeyTwice";
        case OperationResult::WrongPassword: return "WrongPassword";
        case OperationResult::VolumeInUse: return "VolumeInUse";
        case OperationResult::Failed: return "Failed";
        case OperationResult::RestartFailed: return "RestartFailed";
        case OperationResult::ResetUnfinished: return "ResetUnfinished";
        case OperationResult::NoSealedCopy: return "NoSealedCopy";
        case OperationResult::SealedCopyUnreadable: return "SealedCopyUnreadable";
        case OperationResult::SealedCopyRefused: return "SealedCopyRefused";
        case OperationResult::TypedUnlockDue: return "TypedUnlockDue";
        case OperationResult::LockedHere: return "LockedHere";
        case OperationResult::RefusedByPolicy: return "RefusedByPolicy";
    }
    return "?";
}

static void PrintTo(OperationResult result, std::ostream* out) { *out << ResultName(result); }
static void PrintTo(SecurityState state, std::ostream* out) { *out << StateName(state); }

namespace {

constexpr const char* kPassword = "abc123";
constexpr const char* kNewPassword = "new456";
// Ends a wait for a drive that does not come back; every drive here comes back within seconds.
constexpr DWORD kReturnLimitMs = 30000;
// A login the drive answers this late: time enough to unplug the drive meanwhile.
constexpr DWORD kSlowLoginMs = 10000;
// Ends the wait for the format prompts' processes (each closes by itself after two minutes).
constexpr DWORD kPromptProcessesMs = 150000;

const char* ActionName(DriveAction action) {
    switch (action) {
        case DriveAction::UnlockTyped: return "UnlockTyped";
        case DriveAction::UnlockSealed: return "UnlockSealed";
        case DriveAction::Lock: return "Lock";
        case DriveAction::SetPassword: return "SetPassword";
        case DriveAction::ChangePassword: return "ChangePassword";
        case DriveAction::RemovePassword: return "RemovePassword";
        case DriveAction::Reset: return "Reset";
        case DriveAction::FinishReset: return "FinishReset";
        case DriveAction::Forget: return "Forget";
    }
    return "?";
}

constexpr DriveAction kEveryAction[] = {
    DriveAction::UnlockTyped,    DriveAction::UnlockSealed, DriveAction::Lock,
    DriveAction::SetPassword,    DriveAction::ChangePassword, DriveAction::RemovePassword,
    DriveAction::Reset,          DriveAction::FinishReset,  DriveAction::Forget,
};

// The first entry each action sends to the drive once it has read it (the logins are logged by
// the emulator; forgetting sends nothing): armed to fail once, it trips when a call reaches the
// drive, and "bridgesim show" lists the failure no more.
const wchar_t* FirstDriveCall(DriveAction action) {
    switch (action) {
        case DriveAction::Lock: return L"JMChipRstEx";  // its volumes go through the seam first
        case DriveAction::SetPassword: return L"AP_SetPwd";
        case DriveAction::ChangePassword: return L"AP_ChangePwd";
        case DriveAction::RemovePassword: return L"AP_EraseSecurityInfoSafeMode";
        case DriveAction::Reset: return L"AP_EraseSecurityInfo";
        case DriveAction::FinishReset: return L"AP_DiskPartition";
        case DriveAction::UnlockTyped:
        case DriveAction::UnlockSealed:
        case DriveAction::Forget: break;
    }
    return nullptr;
}

PasswordField Field(const char* text) {
    PasswordField field;
    EXPECT_TRUE(field.Assign(text));
    return field;
}

// The running test's name for its folder and its registry key, without the separators of a
// parameterized test's name.
std::wstring TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return testsupport::Wide(name);
}

// The system's volumes as a lock finds them when nothing is open on them: every step succeeds.
// The letters opened are noted.
class WillingVolumes final : public VolumeAccess {
public:
    DWORD Open(char letter, std::unique_ptr<OpenVolume>& volume) override {
        opened += letter;
        volume = std::make_unique<Volume>();
        return ERROR_SUCCESS;
    }

    std::string opened;

private:
    class Volume final : public OpenVolume {
    public:
        DWORD Lock() override { return ERROR_SUCCESS; }
        DWORD Flush() override { return ERROR_SUCCESS; }
        DWORD Dismount() override { return ERROR_SUCCESS; }
    };
};

// Volumes with files open on them: the system refuses their lock.
class RefusingVolumes final : public VolumeAccess {
public:
    DWORD Open(char, std::unique_ptr<OpenVolume>& volume) override {
        volume = std::make_unique<Volume>();
        return ERROR_SUCCESS;
    }

private:
    class Volume final : public OpenVolume {
    public:
        DWORD Lock() override { return ERROR_ACCESS_DENIED; }
        DWORD Flush() override { return ERROR_SUCCESS; }
        DWORD Dismount() override { return ERROR_SUCCESS; }
    };
};

// A gate's name that an ordinary program of the user made first: it exists, owned by the user.
class SquattedGates final : public GateObjects {
public:
    base::UniqueHandle Create(const std::wstring&, SECURITY_ATTRIBUTES&, bool& existed, DWORD& error) override {
        ++asked;
        base::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, nullptr));
        error = ::GetLastError();
        existed = mutex.valid();
        return mutex;
    }
    std::wstring OwnerAndRights(HANDLE) override {
        return L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)";
    }

    int asked = 0;
};

// Each action with the inputs a person gives it: the password "abc123" typed, "new456" as the
// new one, the volumes willing.
OperationOutcome Act(const DriveOperations& operations, DriveAction action, const DriveTarget& drive,
                     VolumeAccess& volumes) {
    switch (action) {
        case DriveAction::UnlockTyped: return operations.UnlockTyped(drive, Field(kPassword), CopyChoice::AsBefore);
        case DriveAction::UnlockSealed: return operations.UnlockSealed(drive);
        case DriveAction::Lock: return operations.Lock(drive, volumes);
        case DriveAction::SetPassword: return operations.SetPassword(drive, Field(kNewPassword));
        case DriveAction::ChangePassword: {
            PasswordChangeBlock block;
            block.current = Field(kPassword);
            block.replacement = Field(kNewPassword);
            return operations.ChangePassword(drive, block);
        }
        case DriveAction::RemovePassword: return operations.RemovePassword(drive);
        case DriveAction::Reset: return operations.Reset(drive);
        case DriveAction::FinishReset: return operations.FinishReset(drive);
        case DriveAction::Forget: return operations.Forget(drive);
    }
    ADD_FAILURE() << "no such action";
    return {};
}

// Runs an action on a thread of its own, as another job of the program runs it.
OperationOutcome OnAnotherThread(const std::function<OperationOutcome()>& action) {
    OperationOutcome outcome;
    std::thread([&] { outcome = action(); }).join();
    return outcome;
}

// Waits for the processes of the format prompts that a partitioning brought, closing what is
// left of them: they write to the test's state folder.
void EndFormatPrompts() {
    (void)testsupport::WaitFor([] {
        (void)CloseFormatPrompt();
        return !IsProcessRunning(L"bridgesim.exe");
    }, kPromptProcessesMs);
}

// ---- Emulated drives ----------------------------------------------------------------------------

// Below HKEY_LOCAL_MACHINE: each test's own auto-lock keys.
const std::wstring kAutoLockTestPath = L"Software\\VelquoraTests\\DriveOperationsAutoLock\\";

class EmulatedDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        drives_ = std::make_unique<EmulatorDrives>(TestName());
        trust::StoreLocation location;
        location.path = L"Software\\VelquoraTests\\DriveOperations\\" + TestName();
        store_ = std::make_unique<trust::TrustedPasswords>(location);
        ASSERT_EQ(store_->ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
        autoLock_.settingsPath = kAutoLockTestPath + TestName() + L"\\Settings";
        autoLock_.stayedOpenPath = kAutoLockTestPath + TestName() + L"\\StayedOpen";
        autoLock_.lockedPath = kAutoLockTestPath + TestName() + L"\\Locked";
        ResetReturnLimitMs() = kReturnLimitMs;
        manager_ = std::make_unique<DriveManager>();
        ASSERT_NE(manager_->entries(), nullptr) << "the emulator's JMUsbDll.dll did not bind";
        operations_ = std::make_unique<DriveOperations>(*manager_, store_.get());
        operations_->SetReturnLimit(kReturnLimitMs);
        operations_->UseAutoLockSettings(auto_lock::AutoLockSettings(autoLock_));
    }
    void TearDown() override {
        EndFormatPrompts();
        ResetReturnLimitMs() = kResetReturnLimitMs;
        operations_.reset();
        manager_.reset();
        if (store_) {
            (void)store_->ForgetAll();
        }
        (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kAutoLockTestPath + TestName()).c_str());
        drives_.reset();
    }

    bool Add(const std::wstring& serial, const std::wstring& options) { return drives_->AddAndPlug(serial, options); }
    // The drive as a fresh listing names it: its disk unit's path and its identity key.
    DriveTarget Target(const std::wstring& serial) {
        const std::string key = testsupport::Narrow(serial);
        for (const AttachedDrive& drive : ListAttachedDrives(*manager_)) {
            if (drive.target.key == key) {
                return drive.target;
            }
        }
        ADD_FAILURE() << key << " is not listed";
        return {};
    }
    // "bridgesim verify": whether the drive's password is `password`.
    bool HasPassword(const std::wstring& serial, const char* password) {
        return drives_->Run(L"verify " + serial + L" " + testsupport::Wide(password)) == 0;
    }
    std::string State(const std::wstring& serial) { return drives_->PasswordState(serial); }
    // Everything the emulator knows of the drive, its password only as "set".
    std::string Show(const std::wstring& serial) { return drives_->Output(L"show " + serial); }
    // The disk unit's volume, wherever a lock has put it.
    std::wstring DiskFolder(const std::wstring& serial) {
        const std::wstring open = drives_->folder() + L"\\drives\\" + serial + L"\\disk";
        return ::GetFileAttributesW(open.c_str()) != INVALID_FILE_ATTRIBUTES ? open : open + L".locked";
    }
    // A file of the owner's on the drive's volume.
    bool PutFile(const std::wstring& serial) {
        std::ofstream out(testsupport::Narrow(DiskFolder(serial) + L"\\letter.txt"), std::ios::binary);
        out << "dear owner";
        return static_cast<bool>(out);
    }
    bool FileThere(const std::wstring& serial) {
        std::ifstream in(testsupport::Narrow(DiskFolder(serial) + L"\\letter.txt"), std::ios::binary);
        std::string text;
        std::getline(in, text);
        return text == "dear owner";
    }
    // Arms the first call the action would send (see FirstDriveCall).
    bool ArmTripwire(const std::wstring& serial, DriveAction action) {
        const wchar_t* entry = FirstDriveCall(action);
        return entry == nullptr || drives_->Run(L"fail " + serial + L" " + entry) == 0;
    }
    void Trust(const std::string& key, const char* password) {
        ASSERT_EQ(store_->Store(key, Field(password)), static_cast<DWORD>(ERROR_SUCCESS));
    }

    std::unique_ptr<EmulatorDrives> drives_;
    std::unique_ptr<trust::TrustedPasswords> store_;
    std::unique_ptr<DriveManager> manager_;
    std::unique_ptr<DriveOperations> operations_;
    auto_lock::Location autoLock_;
};

// ---- A state that changed is its own outcome ----------------------------------------------------

struct StateCase {
    const char* name;
    const wchar_t* options;  // the drive when the action starts
    DriveAction action;
    SecurityState state;     // the drive's state, which the outcome reports
};

class StateChangedTest : public EmulatedDriveTest, public ::testing::WithParamInterface<StateCase> {};

// The drive is not in the state the action needs (another program or the drive changed it since
// the page was shown): nothing is sent to it, nothing erased, no copy touched.
TEST_P(StateChangedTest, NothingReachesTheDrive) {
    const StateCase& c = GetParam();
    const std::wstring serial = L"VQSTATE00001";
    ASSERT_TRUE(Add(serial, c.options));
    ASSERT_TRUE(PutFile(serial));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    ASSERT_TRUE(ArmTripwire(serial, c.action));
    const std::string before = Show(serial);
    WillingVolumes volumes;

    const OperationOutcome outcome = Act(*operations_, c.action, drive, volumes);
    EXPECT_EQ(outcome.result, OperationResult::StateChanged);
    EXPECT_TRUE(outcome.attached);
    EXPECT_EQ(outcome.drive.state, c.state);
    EXPECT_FALSE(outcome.erased);

    EXPECT_EQ(Show(serial), before);  // the armed failure still listed: no call reached the drive
    EXPECT_EQ(drives_->LoginAttempts(serial), 0);
    EXPECT_TRUE(FileThere(serial)) << "the volume was emptied";
    EXPECT_EQ(volumes.opened, "");
    EXPECT_TRUE(store_->IsTrusted(drive.key));
    if (c.state != SecurityState::NoPassword) {
        EXPECT_TRUE(HasPassword(serial, kPassword)) << "the password was erased or replaced";
    } else {
        EXPECT_EQ(State(serial), "no-password");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateChangedTest,
    ::testing::Values(
        StateCase{"ResetOfAnOpenDrive", L"--password abc123", DriveAction::Reset, SecurityState::Unlocked},
        StateCase{"ResetOfADriveWithoutPassword", L"", DriveAction::Reset, SecurityState::NoPassword},
        StateCase{"TypedUnlockOfAnOpenDrive", L"--password abc123", DriveAction::UnlockTyped, SecurityState::Unlocked},
        StateCase{"SealedUnlockOfAnOpenDrive", L"--password abc123", DriveAction::UnlockSealed,
                  SecurityState::Unlocked},
        StateCase{"SetPasswordOnAnOpenDriveWithPassword", L"--password abc123", DriveAction::SetPassword,
                  SecurityState::Unlocked},
        StateCase{"SetPasswordOnALockedDrive", L"--password abc123 --locked", DriveAction::SetPassword,
                  SecurityState::Locked},
        StateCase{"ChangePasswordOfALockedDrive", L"--password abc123 --locked", DriveAction::ChangePassword,
                  SecurityState::Locked},
        StateCase{"RemovePasswordOfALockedDrive", L"--password abc123 --locked", DriveAction::RemovePassword,
                  SecurityState::Locked},
        StateCase{"LockOfADriveWithoutPassword", L"", DriveAction::Lock, SecurityState::NoPassword},
        StateCase{"FinishResetOfALockedDrive", L"--password abc123 --locked", DriveAction::FinishReset,
                  SecurityState::Locked}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// A drive that is not attached (pulled since it was read, or never here) is Gone for every
// action on it; only its sealed copy may still be forgotten.
TEST_F(EmulatedDriveTest, EveryActionOnADriveThatIsNotAttachedIsGone) {
    const std::wstring serial = L"VQGONE000001";
    ASSERT_TRUE(Add(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(PutFile(serial));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    ASSERT_EQ(drives_->Run(L"unplug " + serial), 0);
    DriveTarget never = drive;
    never.key = "VQNEVERSEEN1";
    std::strcpy(never.path.bytes, "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQNEVERSEEN1\\0");

    WillingVolumes volumes;
    for (const DriveAction action : kEveryAction) {
        if (action == DriveAction::Forget) {
            continue;
        }
        for (const DriveTarget& target : {drive, never}) {
            const OperationOutcome outcome = Act(*operations_, action, target, volumes);
            EXPECT_EQ(outcome.result, OperationResult::Gone) << ActionName(action) << " " << target.key;
            EXPECT_FALSE(outcome.attached) << ActionName(action);
            EXPECT_FALSE(outcome.erased) << ActionName(action);
        }
    }
    EXPECT_EQ(drives_->LoginAttempts(serial), 0);
    EXPECT_EQ(volumes.opened, "");
    EXPECT_TRUE(store_->IsTrusted(drive.key));

    const OperationOutcome forgotten = operations_->Forget(drive);
    EXPECT_EQ(forgotten.result, OperationResult::Done);
    EXPECT_FALSE(store_->IsTrusted(drive.key));

    // Plugged again, it is as it was.
    ASSERT_EQ(drives_->Run(L"plug " + serial), 0);
    EXPECT_EQ(State(serial), "locked");
    EXPECT_TRUE(HasPassword(serial, kPassword));
    EXPECT_TRUE(FileThere(serial));
}

// ---- The drive's gate ---------------------------------------------------------------------------

struct GateCase {
    const char* name;
    DriveAction action;
    const wchar_t* options;     // the drive in the state the action needs
    bool copy;                  // a sealed copy is kept for the drive
    const char* stateAfter;     // once the gate is free the action runs: the drive's state then
    const char* passwordAfter;  // and its password then (null: not asked)
    bool fileAfter;             // the owner's file is still on the volume then
    bool copyAfter;             // the copy is still kept then
};

class ActionGateTest : public EmulatedDriveTest, public ::testing::WithParamInterface<GateCase> {};

// While another job or program holds the drive's gate, the action is InUse and sends nothing to
// the drive; a gate whose name someone else made is never acted through. Once the gate is free,
// the same action runs.
TEST_P(ActionGateTest, HeldOrSquattedGateSendsNothing) {
    const GateCase& c = GetParam();
    const std::wstring serial = L"VQGATE000001";
    ASSERT_TRUE(Add(serial, c.options));
    ASSERT_TRUE(PutFile(serial));
    // Two prompts at once: the partitioning closes one and the format the other, so neither
    // step waits out its bound for a prompt.
    ASSERT_EQ(drives_->Run(L"prompt " + serial + L" twice"), 0);
    const DriveTarget drive = Target(serial);
    if (c.copy) {
        ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    }
    const std::string stateBefore = State(serial);
    ASSERT_TRUE(ArmTripwire(serial, c.action));
    const std::string before = Show(serial);
    WillingVolumes volumes;

    {
        DriveGate held = DriveGate::Take(drive.key);
        ASSERT_TRUE(held.held());
        const OperationOutcome busy =
            OnAnotherThread([&] { return Act(*operations_, c.action, drive, volumes); });
        EXPECT_EQ(busy.result, OperationResult::InUse);
        EXPECT_EQ(busy.error, static_cast<DWORD>(ERROR_BUSY));
        EXPECT_FALSE(busy.erased);
    }

    SquattedGates squatted;
    DriveOperations throughSquatted(*manager_, store_.get());
    throughSquatted.UseGateObjects(squatted);
    throughSquatted.SetReturnLimit(kReturnLimitMs);
    const OperationOutcome untrusted = Act(throughSquatted, c.action, drive, volumes);
    EXPECT_EQ(untrusted.result, OperationResult::GateUntrusted);
    EXPECT_EQ(squatted.asked, 1);
    EXPECT_FALSE(untrusted.erased);

    EXPECT_EQ(Show(serial), before);  // the armed failure still listed: no call reached the drive
    EXPECT_EQ(drives_->LoginAttempts(serial), 0);
    EXPECT_TRUE(FileThere(serial));
    EXPECT_EQ(volumes.opened, "");
    EXPECT_EQ(store_->IsTrusted(drive.key), c.copy);
    if (stateBefore != "no-password") {
        EXPECT_TRUE(HasPassword(serial, kPassword));
    }

    ASSERT_EQ(drives_->Run(L"heal " + serial), 0);  // the tripwire goes
    const OperationOutcome done = Act(*operations_, c.action, drive, volumes);
    EXPECT_EQ(done.result, OperationResult::Done);
    EXPECT_EQ(State(serial), c.stateAfter);
    if (c.passwordAfter != nullptr) {
        EXPECT_TRUE(HasPassword(serial, c.passwordAfter));
    }
    EXPECT_EQ(FileThere(serial), c.fileAfter);
    EXPECT_EQ(store_->IsTrusted(drive.key), c.copyAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ActionGateTest,
    ::testing::Values(
        GateCase{"UnlockTyped", DriveAction::UnlockTyped, L"--password abc123 --locked", false, "unlocked", kPassword,
                 true, false},
        GateCase{"UnlockSealed", DriveAction::UnlockSealed, L"--password abc123 --locked", true, "unlocked",
                 kPassword, true, true},
        GateCase{"Lock", DriveAction::Lock, L"--password abc123", false, "locked", kPassword, true, false},
        GateCase{"SetPassword", DriveAction::SetPassword, L"", false, "locked", kNewPassword, true, false},
        GateCase{"ChangePassword", DriveAction::ChangePassword, L"--password abc123", false, "unlocked",
                 kNewPassword, true, false},
        GateCase{"RemovePassword", DriveAction::RemovePassword, L"--password abc123", false, "no-password", nullptr,
                 true, false},
        GateCase{"Reset", DriveAction::Reset, L"--password abc123 --locked", false, "no-password", nullptr, false,
                 false},
        GateCase{"FinishReset", DriveAction::FinishReset, L"", false, "no-password", nullptr, false, false},
        GateCase{"Forget", DriveAction::Forget, L"--password abc123 --locked", true, "locked", kPassword, true,
                 false}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// ---- What each action writes to the event log ---------------------------------------------------

// Volumes a program holds open without sharing: the lock is refused with the drive in use.
class BusyVolumes final : public VolumeAccess {
public:
    DWORD Open(char, std::unique_ptr<OpenVolume>& volume) override {
        volume.reset();
        return ERROR_SHARING_VIOLATION;
    }
};

using audit::EventId;

struct EventCase {
    const char* name;
    const wchar_t* options;     // the drive when the action starts
    const char* copy;           // the password its copy on this computer holds, or null
    std::function<OperationOutcome(const DriveOperations&, const DriveTarget&)> act;
    std::vector<EventId> events;  // what the action writes, in order
};

OperationOutcome TypedUnlock(const DriveOperations& operations, const DriveTarget& drive, const char* typed,
                             CopyChoice copy) {
    return operations.UnlockTyped(drive, Field(typed), copy);
}

OperationOutcome LockWith(const DriveOperations& operations, const DriveTarget& drive, bool busy, LockCause cause) {
    WillingVolumes willing;
    BusyVolumes held;
    return operations.Lock(drive, busy ? static_cast<VolumeAccess&>(held) : static_cast<VolumeAccess&>(willing), cause);
}

OperationOutcome ActWithWillingVolumes(const DriveOperations& operations, DriveAction action, const DriveTarget& drive) {
    WillingVolumes volumes;
    return Act(operations, action, drive, volumes);
}

const std::vector<EventCase>& EventCases() {
    using namespace std::placeholders;
    static const std::vector<EventCase> cases = {
        {"TypedUnlockKeepingACopy", L"--password abc123 --locked", nullptr,
         [](auto& o, auto& d) { return TypedUnlock(o, d, kPassword, CopyChoice::Keep); },
         {EventId::UnlockedTyped, EventId::StoredCopyMade}},
        {"TypedUnlockDroppingTheCopy", L"--password abc123 --locked", kPassword,
         [](auto& o, auto& d) { return TypedUnlock(o, d, kPassword, CopyChoice::Drop); },
         {EventId::UnlockedTyped, EventId::StoredCopyForgotten}},
        {"TypedUnlockOfATrustedDriveKeepsItsCopy", L"--password abc123 --locked", kPassword,
         [](auto& o, auto& d) { return TypedUnlock(o, d, kPassword, CopyChoice::AsBefore); },
         {EventId::UnlockedTyped}},
        {"WrongTypedPassword", L"--password abc123 --locked", nullptr,
         [](auto& o, auto& d) { return TypedUnlock(o, d, "wrong1", CopyChoice::Keep); },
         {EventId::UnlockTypedRefused}},
        {"AutomaticUnlock", L"--password abc123 --locked", kPassword,
         [](auto& o, auto& d) { return o.UnlockSealed(d); }, {EventId::UnlockedAutomatically}},
        {"AutomaticUnlockRefused", L"--password abc123 --locked", "other9",
         [](auto& o, auto& d) { return o.UnlockSealed(d); },
         {EventId::UnlockAutomaticRefused, EventId::StoredCopyForgotten}},
        {"LockByHand", L"--password abc123", nullptr,
         [](auto& o, auto& d) { return LockWith(o, d, false, LockCause::ByHand); }, {EventId::LockedByHand}},
        {"LockByHandRefusedInUse", L"--password abc123", nullptr,
         [](auto& o, auto& d) { return LockWith(o, d, true, LockCause::ByHand); }, {EventId::LockRefusedInUse}},
        {"AutomaticLock", L"--password abc123", nullptr,
         [](auto& o, auto& d) { return LockWith(o, d, false, LockCause::Automatic); },
         {EventId::LockedAutomatically}},
        {"AutomaticLockRefusedInUse", L"--password abc123", nullptr,
         [](auto& o, auto& d) { return LockWith(o, d, true, LockCause::Automatic); },
         {EventId::AutomaticLockRefusedInUse}},
        {"SetPassword", L"", nullptr,
         [](auto& o, auto& d) { return ActWithWillingVolumes(o, DriveAction::SetPassword, d); },
         {EventId::PasswordSet}},
        {"ChangePasswordOfATrustedDrive", L"--password abc123", kPassword,
         [](auto& o, auto& d) { return ActWithWillingVolumes(o, DriveAction::ChangePassword, d); },
         {EventId::PasswordChanged}},
        {"RemovePasswordOfATrustedDrive", L"--password abc123", kPassword,
         [](auto& o, auto& d) { return ActWithWillingVolumes(o, DriveAction::RemovePassword, d); },
         {EventId::PasswordRemoved, EventId::StoredCopyForgotten}},
        {"ResetOfATrustedDrive", L"--password abc123 --locked", kPassword,
         [](auto& o, auto& d) { return ActWithWillingVolumes(o, DriveAction::Reset, d); },
         {EventId::ResetStarted, EventId::StoredCopyForgotten, EventId::ResetFinished}},
        {"Forget", L"--password abc123 --locked", kPassword,
         [](auto& o, auto& d) { return ActWithWillingVolumes(o, DriveAction::Forget, d); },
         {EventId::StoredCopyForgotten}},
        {"ForgetWithoutACopy", L"--password abc123 --locked", nullptr,
         [](auto& o, auto& d) { return ActWithWillingVolumes(o, DriveAction::Forget, d); }, {}},
        // Refused before anything reached the drive: nothing happened to it, nothing is written.
        {"LockOfALockedDrive", L"--password abc123 --locked", nullptr,
         [](auto& o, auto& d) { return LockWith(o, d, false, LockCause::ByHand); }, {}},
    };
    return cases;
}

class ActionEventsTest : public EmulatedDriveTest, public ::testing::WithParamInterface<std::size_t> {};

// Each action writes what it did to the drive, once, naming the drive's identity key; never a
// password, the typed one, the new one or the one its copy holds.
TEST_P(ActionEventsTest, WritesWhatItDidNamingTheDriveAndNoPassword) {
    const EventCase& c = EventCases()[GetParam()];
    const std::wstring serial = L"VQEVENT00001";
    ASSERT_TRUE(Add(serial, c.options));
    const DriveTarget drive = Target(serial);
    if (c.copy != nullptr) {
        ASSERT_NO_FATAL_FAILURE(Trust(drive.key, c.copy));
    }
    testsupport::RecordedEvents events;
    operations_->UseEventLog(events);

    (void)c.act(*operations_, drive);
    EXPECT_EQ(events.ids(), c.events);
    for (const testsupport::RecordedEvents::Entry& entry : events.entries()) {
        EXPECT_EQ(entry.subject, serial);
        EXPECT_TRUE(entry.detail.empty());
        for (const char* secret : {kPassword, kNewPassword, "other9", "wrong1"}) {
            EXPECT_EQ(entry.subject.find(testsupport::Wide(secret)), std::wstring::npos) << secret;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, ActionEventsTest, ::testing::Range<std::size_t>(0, EventCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(EventCases()[info.param].name);
                         });

// An action the organisation's policy refuses is written as refused, naming the drive and the
// policy; nothing reaches the drive, and no other event is written.
TEST_F(EmulatedDriveTest, ActionRefusedByPolicyIsWrittenWithThePolicy) {
    struct Case {
        const char* name;
        const wchar_t* policy;
        DriveAction action;
    };
    const Case cases[] = {
        {"reset", L"AllowReset", DriveAction::Reset},
        {"unlock with the kept password", L"AllowTrustedComputerUnlock", DriveAction::UnlockSealed},
    };
    const std::wstring serial = L"VQEVENT00002";
    ASSERT_TRUE(Add(serial, L"--password abc123 --locked"));
    const DriveTarget drive = Target(serial);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OrganisationPolicyValues policies;
        ASSERT_TRUE(policies.Set(c.policy, 0));
        testsupport::RecordedEvents events;
        operations_->UseEventLog(events);
        const OperationOutcome outcome = ActWithWillingVolumes(*operations_, c.action, drive);
        EXPECT_EQ(outcome.result, OperationResult::RefusedByPolicy);
        EXPECT_EQ(events.ids(), std::vector<EventId>{EventId::RefusedByPolicy});
        for (const testsupport::RecordedEvents::Entry& entry : events.entries()) {
            EXPECT_EQ(entry.subject, serial);
            EXPECT_EQ(entry.detail, c.policy);
        }
        EXPECT_EQ(State(serial), "locked");
        EXPECT_TRUE(HasPassword(serial, kPassword)) << "the drive keeps its password and data";
    }
}

// A drive's identity key is the drive's own text: shown in an event, only its plain characters
// stand as they are.
TEST(DriveKeyTextTest, ShowsOnlyPlainCharactersAsTheyAre) {
    struct Case {
        std::string key;
        std::wstring shown;
    };
    const Case cases[] = {
        {"VQ-0001_a.b", L"VQ-0001_a.b"},
        {"%1%%2", L"\\x251\\x25\\x252"},
        {std::string("A\r\nB\0C", 6), L"A\\x0D\\x0AB\\x00C"},
        {"\xC4\xE3", L"\\xC4\\xE3"},
        {std::string(70, 'K'), std::wstring(64, L'K') + L"..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(audit::DriveKeyText(c.key), c.shown);
    }
}

// ---- The sealed copy through passing faults -----------------------------------------------------

using SealedUnlockTest = EmulatedDriveTest;

// One login lost to a passing fault: the second try opens the drive, and the copy stays.
TEST_F(SealedUnlockTest, LoginFailingOnceStillOpensAndKeepsTheCopy) {
    const std::wstring serial = L"VQSEAL000001";
    ASSERT_TRUE(Add(serial, L"--password abc123 --locked"));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" AP_Login 1"), 0);

    const OperationOutcome outcome = operations_->UnlockSealed(drive);
    EXPECT_EQ(outcome.result, OperationResult::Done);
    EXPECT_EQ(outcome.drive.state, SecurityState::Unlocked);
    EXPECT_EQ(State(serial), "unlocked");
    EXPECT_EQ(drives_->LoginAttempts(serial), 2);
    PasswordField kept;
    EXPECT_EQ(store_->Load(drive.key, kept).state, trust::SealedCopy::State::Opened);
    EXPECT_STREQ(kept.bytes, kPassword);
}

// The password was changed elsewhere: the locked drive refuses the copy twice, and only then the
// copy goes.
TEST_F(SealedUnlockTest, CopyTheDriveRefusesTwiceIsDeleted) {
    const std::wstring serial = L"VQSEAL000002";
    ASSERT_TRUE(Add(serial, L"--password abc123 --locked"));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, "other9"));

    const OperationOutcome outcome = operations_->UnlockSealed(drive);
    EXPECT_EQ(outcome.result, OperationResult::SealedCopyRefused);
    EXPECT_TRUE(outcome.attached);
    EXPECT_EQ(outcome.drive.state, SecurityState::Locked);
    EXPECT_EQ(drives_->LoginAttempts(serial), 2);
    EXPECT_FALSE(store_->IsTrusted(drive.key));
    EXPECT_EQ(State(serial), "locked");
}

// The drive is pulled while it answers the copy's login: Gone, and the copy stays for the next
// time it is plugged.
TEST_F(SealedUnlockTest, DriveUnpluggedDuringTheUnlockKeepsTheCopy) {
    const std::wstring serial = L"VQSEAL000003";
    ASSERT_TRUE(Add(serial, L"--password abc123 --locked"));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    ASSERT_EQ(drives_->Run(L"delay " + serial + L" AP_Login " + std::to_wstring(kSlowLoginMs)), 0);

    OperationOutcome outcome;
    std::thread unlock([&] { outcome = operations_->UnlockSealed(drive); });
    const bool sent = testsupport::WaitFor([&] { return drives_->LoginAttempts(serial) >= 1; }, kSlowLoginMs);
    const ULONGLONG sentAt = ::GetTickCount64();
    const int unplugged = sent ? drives_->Run(L"unplug " + serial) : -1;
    const ULONGLONG unpluggedAt = ::GetTickCount64();
    unlock.join();
    ASSERT_TRUE(sent) << "the unlock sent no login";
    ASSERT_EQ(unplugged, 0);
    ASSERT_LT(unpluggedAt - sentAt, kSlowLoginMs) << "the drive went only after it answered the login";

    EXPECT_EQ(outcome.result, OperationResult::Gone);
    EXPECT_FALSE(outcome.attached);
    EXPECT_EQ(drives_->LoginAttempts(serial), 1) << "a drive that is gone is not tried again";
    EXPECT_TRUE(store_->IsTrusted(drive.key));
}

// A copy that cannot be opened here now is kept, and nothing is sent to the drive.
TEST_F(SealedUnlockTest, CopyThatCannotBeOpenedIsKept) {
    const std::wstring serial = L"VQSEAL000004";
    ASSERT_TRUE(Add(serial, L"--password abc123 --locked"));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    const std::wstring path = L"Software\\VelquoraTests\\DriveOperations\\" + TestName();
    const std::optional<std::wstring> name = trust::SealedValueName(drive.key);
    ASSERT_TRUE(name.has_value());
    std::vector<BYTE> bytes(4096);
    DWORD size = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name->c_str(), RRF_RT_REG_BINARY, nullptr, bytes.data(),
                             &size),
              ERROR_SUCCESS);
    bytes.resize(size);
    bytes[bytes.size() / 2] ^= 0x5A;
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), name->c_str(), REG_BINARY, bytes.data(), size),
              ERROR_SUCCESS);

    const OperationOutcome outcome = operations_->UnlockSealed(drive);
    EXPECT_EQ(outcome.result, OperationResult::SealedCopyUnreadable);
    EXPECT_NE(outcome.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(drives_->LoginAttempts(serial), 0);
    EXPECT_TRUE(store_->IsTrusted(drive.key));
    EXPECT_EQ(State(serial), "locked");
}

// The owner locked the drive on this computer: its copy does not open it again until the
// password is typed; then the copy opens it as before.
TEST_F(SealedUnlockTest, DriveLockedHereWaitsForTheTypedPassword) {
    const std::wstring serial = L"VQSEAL000005";
    ASSERT_TRUE(Add(serial, L"--password abc123"));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    WillingVolumes volumes;

    const OperationOutcome locked = operations_->Lock(drive, volumes);
    ASSERT_EQ(locked.result, OperationResult::Done);
    EXPECT_EQ(locked.drive.state, SecurityState::Locked);
    EXPECT_EQ(volumes.opened, "E");
    EXPECT_TRUE(store_->IsLockedHere(drive.key));

    const OperationOutcome sealed = operations_->UnlockSealed(drive);
    EXPECT_EQ(sealed.result, OperationResult::LockedHere);
    EXPECT_EQ(drives_->LoginAttempts(serial), 0);
    EXPECT_EQ(State(serial), "locked");
    EXPECT_TRUE(store_->IsTrusted(drive.key));

    const OperationOutcome typed = operations_->UnlockTyped(drive, Field(kPassword), CopyChoice::AsBefore);
    EXPECT_EQ(typed.result, OperationResult::Done);
    EXPECT_FALSE(store_->IsLockedHere(drive.key));
    EXPECT_TRUE(store_->IsTrusted(drive.key));

    // Pulled and plugged again, it opens with its copy once more.
    ASSERT_EQ(drives_->Run(L"lock " + serial), 0);
    const OperationOutcome again = operations_->UnlockSealed(drive);
    EXPECT_EQ(again.result, OperationResult::Done);
    EXPECT_EQ(State(serial), "unlocked");
    EXPECT_EQ(drives_->LoginAttempts(serial), 2);
}

// The service locked the drive when the computer locked: no account's "locked here" mark was
// written (those live in the accounts' hives), yet the copy does not open the drive until its
// password is typed; the typed unlock takes the computer's mark away.
TEST_F(SealedUnlockTest, DriveLockedWithTheComputerWaitsForTheTypedPassword) {
    const std::wstring serial = L"VQSEAL000006";
    ASSERT_TRUE(Add(serial, L"--password abc123"));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    const auto_lock::AutoLockSettings marks(autoLock_);
    DriveOperations service(*manager_, nullptr);
    service.SetReturnLimit(kReturnLimitMs);
    service.UseAutoLockSettings(marks);
    WillingVolumes volumes;

    const OperationOutcome locked = OnAnotherThread([&] { return service.Lock(drive, volumes, LockCause::Automatic); });
    ASSERT_EQ(locked.result, OperationResult::Done);
    EXPECT_EQ(State(serial), "locked");
    EXPECT_FALSE(store_->IsLockedHere(drive.key)) << "no hive of an account was written";
    EXPECT_TRUE(marks.IsLockedByComputer(drive.key));

    const OperationOutcome sealed = operations_->UnlockSealed(drive);
    EXPECT_EQ(sealed.result, OperationResult::LockedHere);
    EXPECT_EQ(drives_->LoginAttempts(serial), 0);
    EXPECT_EQ(State(serial), "locked");
    EXPECT_TRUE(store_->IsTrusted(drive.key)) << "the copy is kept for after the typed unlock";

    const OperationOutcome typed = operations_->UnlockTyped(drive, Field(kPassword), CopyChoice::AsBefore);
    EXPECT_EQ(typed.result, OperationResult::Done);
    EXPECT_FALSE(marks.IsLockedByComputer(drive.key));

    ASSERT_EQ(drives_->Run(L"lock " + serial), 0);
    const OperationOutcome again = operations_->UnlockSealed(drive);
    EXPECT_EQ(again.result, OperationResult::Done);
    EXPECT_EQ(State(serial), "unlocked");
}

// A lock by the drive's owner leaves the computer's marks alone, and a lock that did not happen
// (a volume in use) marks nothing.
TEST_F(SealedUnlockTest, OnlyALockWithTheComputerThatHappenedMarksTheDrive) {
    const std::wstring serial = L"VQSEAL000007";
    ASSERT_TRUE(Add(serial, L"--password abc123"));
    const DriveTarget drive = Target(serial);
    const auto_lock::AutoLockSettings marks(autoLock_);
    RefusingVolumes busy;
    const OperationOutcome refused = operations_->Lock(drive, busy, LockCause::Automatic);
    EXPECT_EQ(refused.result, OperationResult::VolumeInUse);
    EXPECT_FALSE(marks.IsLockedByComputer(drive.key));
    WillingVolumes volumes;
    ASSERT_EQ(operations_->Lock(drive, volumes).result, OperationResult::Done);
    EXPECT_FALSE(marks.IsLockedByComputer(drive.key));
}

// ---- The typed unlock ----------------------------------------------------------------------------

using TypedUnlockTest = EmulatedDriveTest;

// The drive is pulled while it answers the typed password: Gone, not a wrong password.
TEST_F(TypedUnlockTest, DriveUnpluggedDuringTheUnlockIsGone) {
    const std::wstring serial = L"VQTYPED00001";
    ASSERT_TRUE(Add(serial, L"--password abc123 --locked"));
    const DriveTarget drive = Target(serial);
    ASSERT_EQ(drives_->Run(L"delay " + serial + L" AP_Login " + std::to_wstring(kSlowLoginMs)), 0);

    OperationOutcome outcome;
    std::thread unlock([&] { outcome = operations_->UnlockTyped(drive, Field(kPassword), CopyChoice::Drop); });
    const bool sent = testsupport::WaitFor([&] { return drives_->LoginAttempts(serial) >= 1; }, kSlowLoginMs);
    const ULONGLONG sentAt = ::GetTickCount64();
    const int unplugged = sent ? drives_->Run(L"unplug " + serial) : -1;
    const ULONGLONG unpluggedAt = ::GetTickCount64();
    unlock.join();
    ASSERT_TRUE(sent) << "the unlock sent no login";
    ASSERT_EQ(unplugged, 0);
    ASSERT_LT(unpluggedAt - sentAt, kSlowLoginMs) << "the drive went only after it answered the login";

    EXPECT_EQ(outcome.result, OperationResult::Gone);
    EXPECT_FALSE(outcome.attached);
    EXPECT_EQ(drives_->LoginAttempts(serial), 1);
}

// The same drive attached and refusing a wrong password: WrongPassword, still locked.
TEST_F(TypedUnlockTest, WrongPasswordOnAnAttachedDrive) {
    const std::wstring serial = L"VQTYPED00002";
    ASSERT_TRUE(Add(serial, L"--password abc123 --locked"));
    const DriveTarget drive = Target(serial);
    const OperationOutcome outcome = operations_->UnlockTyped(drive, Field("wrong1"), CopyChoice::Drop);
    EXPECT_EQ(outcome.result, OperationResult::WrongPassword);
    EXPECT_TRUE(outcome.attached);
    EXPECT_EQ(outcome.drive.state, SecurityState::Locked);
    EXPECT_EQ(drives_->LoginAttempts(serial), 1);
}

// ---- A chip that does not restart ---------------------------------------------------------------

struct RestartCase {
    const char* name;
    DriveAction action;
    const wchar_t* options;
    SecurityState state;      // what the drive is now, and the outcome says
    const char* inForce;      // the password in force now (null: none)
    const char* gone;         // a password that no longer opens it (null: none)
};

class RestartFailedTest : public EmulatedDriveTest, public ::testing::WithParamInterface<RestartCase> {};

// The drive took the call and then did not restart: RestartFailed, with the drive as it now is.
TEST_P(RestartFailedTest, OutcomeHasTheDrivesRealState) {
    const RestartCase& c = GetParam();
    const std::wstring serial = L"VQRESTART001";
    ASSERT_TRUE(Add(serial, c.options));
    const DriveTarget drive = Target(serial);
    ASSERT_NO_FATAL_FAILURE(Trust(drive.key, kPassword));
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" JMChipRstEx 1"), 0);
    WillingVolumes volumes;

    const OperationOutcome outcome = Act(*operations_, c.action, drive, volumes);
    EXPECT_EQ(outcome.result, OperationResult::RestartFailed);
    EXPECT_TRUE(outcome.attached);
    EXPECT_EQ(outcome.drive.state, c.state);
    EXPECT_EQ(State(serial), StateName(c.state));
    EXPECT_EQ(Show(serial).find("fail: JMChipRstEx"), std::string::npos) << "the restart was never asked for";
    if (c.inForce != nullptr) {
        EXPECT_TRUE(HasPassword(serial, c.inForce));
    }
    if (c.gone != nullptr) {
        EXPECT_FALSE(HasPassword(serial, c.gone));
        EXPECT_FALSE(store_->IsTrusted(drive.key)) << "the copy of a password that is gone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RestartFailedTest,
    ::testing::Values(RestartCase{"SetPassword", DriveAction::SetPassword, L"", SecurityState::Unlocked, kNewPassword,
                                  nullptr},
                      RestartCase{"RemovePassword", DriveAction::RemovePassword, L"--password abc123",
                                  SecurityState::NoPassword, nullptr, kPassword}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// ---- A scripted bridge library ------------------------------------------------------------------

// One drive as the scripted library presents it.
struct ScriptedDrive {
    std::string disk;         // the disk unit's path
    std::string cd;           // the CD-ROM unit's path; empty: the drive presents none
    std::string diskLetters;
    std::string cdLetters;
    SecurityState state = SecurityState::NoPassword;
    std::string password;
};

// A call that acts on a drive: the entry and the path it was given.
struct Call {
    std::string entry;
    std::string path;
};

std::vector<ScriptedDrive> g_drives;
std::vector<Call> g_calls;

// A unit's path: port N of the bus form, the serial at offset 22 as in every form.
std::string UnitPath(int port, const std::string& serial, bool disk) {
    return "\\\\.\\JMBRIDGE\\SIMPORT" + std::to_string(port) + "\\" + serial + (disk ? "\\0" : "\\CD");
}

DriveTarget TargetAt(const std::string& path) {
    DriveTarget target;
    path.copy(target.path.bytes, sizeof target.path.bytes - 1);
    target.key = path.substr(22, 12);
    return target;
}

ScriptedDrive* DriveAt(const char* path) {
    for (ScriptedDrive& drive : g_drives) {
        if (path != nullptr && (drive.disk == path || (!drive.cd.empty() && drive.cd == path))) {
            return &drive;
        }
    }
    return nullptr;
}

ScriptedDrive* Note(const char* entry, const char* path) {
    g_calls.push_back(Call{entry, path != nullptr ? path : ""});
    return DriveAt(path);
}

std::string FieldText(const char* field32) { return std::string(field32, strnlen(field32, jmusb::kPasswordBytes)); }

// The shell's prompts for the raw volume a partitioning leaves, two at once, from the
// emulator's tool: the reset's partitioning closes one and its format the other.
void ShowShellPrompts(const std::string& serial) {
    testsupport::ChildProcess prompts;
    const std::string tool = testsupport::QuotedPath(testsupport::Narrow(testsupport::BridgesimPath()));
    if (prompts.Start(tool + " format-prompt " + serial + " 2 0")) {
        prompts.release();
    }
}

int JMUSB_API ScriptedList(char (*paths)[64], int capacity) {
    int count = 0;
    for (const ScriptedDrive& drive : g_drives) {
        for (const std::string* unit : {&drive.disk, &drive.cd}) {
            if (!unit->empty() && count < capacity) {
                std::memset(paths[count], 0, jmusb::kPathBytes);
                unit->copy(paths[count], jmusb::kPathBytes - 1);
                ++count;
            }
        }
    }
    return count;
}

int JMUSB_API ScriptedLetters(const char* path, char* letters26) {
    const ScriptedDrive* drive = DriveAt(path);
    if (drive == nullptr) {
        return 0;
    }
    const std::string& letters = drive->disk == path ? drive->diskLetters : drive->cdLetters;
    std::memset(letters26, 0, jmusb::kLettersBytes);
    letters.copy(letters26, jmusb::kLettersBytes - 1);
    return 1;
}

int JMUSB_API ScriptedProduct(const char* path, char* product64, char* serial64, char* vendor64, char* revision42) {
    if (DriveAt(path) == nullptr) {
        return 0;
    }
    std::strcpy(product64, "VELQUORA SSD");
    std::strcpy(serial64, "");
    std::strcpy(vendor64, "VELQUORA");
    std::strcpy(revision42, "1.00");
    return 1;
}

int JMUSB_API ScriptedStatus(const char* path, int statusClass, unsigned char* reply32) {
    const ScriptedDrive* drive = DriveAt(path);
    if (drive == nullptr || statusClass != jmusb::kSecurityStatusClass) {
        return 0;
    }
    std::memset(reply32, 0, jmusb::kStatusReplyBytes);
    reply32[0] = static_cast<unsigned char>(jmusb::kSecurityStatusClass);
    reply32[1] = drive->state == SecurityState::Locked ? jmusb::kReplyLocked : jmusb::kReplyUnlocked;
    reply32[2] = drive->state == SecurityState::NoPassword ? jmusb::kReplyNoPassword : jmusb::kReplyPasswordSet;
    return 1;
}

int JMUSB_API ScriptedLogin(const char* path, const char* password32) {
    ScriptedDrive* drive = Note("AP_Login", path);
    if (drive == nullptr || drive->state != SecurityState::Locked || FieldText(password32) != drive->password) {
        return 0;
    }
    drive->state = SecurityState::Unlocked;
    return 1;
}

int JMUSB_API ScriptedSetPassword(const char* path, const char* password32) {
    ScriptedDrive* drive = Note("AP_SetPwd", path);
    if (drive == nullptr || drive->state != SecurityState::NoPassword) {
        return 0;
    }
    drive->password = FieldText(password32);
    drive->state = SecurityState::Unlocked;
    return 1;
}

int JMUSB_API ScriptedChangePassword(const char* path, const char* block64) {
    ScriptedDrive* drive = Note("AP_ChangePwd", path);
    if (drive == nullptr || drive->state != SecurityState::Unlocked || FieldText(block64) != drive->password) {
        return 0;
    }
    drive->password = FieldText(block64 + jmusb::kPasswordBytes);
    return 1;
}

int JMUSB_API ScriptedErase(const char* path) {
    ScriptedDrive* drive = Note("AP_EraseSecurityInfo", path);
    if (drive == nullptr) {
        return 0;
    }
    drive->state = SecurityState::NoPassword;
    drive->password.clear();
    return 1;
}

int JMUSB_API ScriptedEraseOpen(const char* path) {
    ScriptedDrive* drive = Note("AP_EraseSecurityInfoSafeMode", path);
    if (drive == nullptr || drive->state != SecurityState::Unlocked) {
        return 0;
    }
    drive->state = SecurityState::NoPassword;
    drive->password.clear();
    return 1;
}

// The chip restarts at once, under the same path; a drive with a password comes back locked.
int JMUSB_API ScriptedChipReset(const char* path) {
    ScriptedDrive* drive = Note("JMChipRstEx", path);
    if (drive == nullptr) {
        return 0;
    }
    if (!drive->password.empty()) {
        drive->state = SecurityState::Locked;
    }
    return 1;
}

int JMUSB_API ScriptedPartition(const char* path, int mode) {
    ScriptedDrive* drive = Note("AP_DiskPartition", path);
    if (drive == nullptr || mode != 0) {
        return 0;
    }
    ShowShellPrompts(drive->disk.substr(22, 12));
    return 1;
}

int JMUSB_API ScriptedFormat(const char* path, const char*, const char*, int, int) {
    return Note("AP_FormatDisk", path) != nullptr ? 1 : 0;
}

int JMUSB_API ScriptedChangeLun(const char* path, int lun) {
    return Note("AP_ChangeLunNumber", path) != nullptr && lun == 0 ? 1 : 0;
}

// Any other entry: the binding finds it, and a call to it is noted as one nobody expects.
int JMUSB_API UnscriptedEntry() {
    g_calls.push_back(Call{"unscripted entry", ""});
    return 0;
}

class ScriptedBridge final : public sdk::LibrarySource {
public:
    HMODULE Load() override { return ::LoadLibraryW(L"kernel32.dll"); }
    FARPROC Resolve(HMODULE, const char* name) override {
        struct Entry {
            const char* name;
            FARPROC address;
        };
        static const Entry kEntries[] = {
            {"GetUsbIdList", reinterpret_cast<FARPROC>(&ScriptedList)},
            {"JMGetDiskLetterEx", reinterpret_cast<FARPROC>(&ScriptedLetters)},
            {"AP_GetProductInfo", reinterpret_cast<FARPROC>(&ScriptedProduct)},
            {"AP_GetSecurityStatus", reinterpret_cast<FARPROC>(&ScriptedStatus)},
            {"AP_Login", reinterpret_cast<FARPROC>(&ScriptedLogin)},
            {"AP_SetPwd", reinterpret_cast<FARPROC>(&ScriptedSetPassword)},
            {"AP_ChangePwd", reinterpret_cast<FARPROC>(&ScriptedChangePassword)},
            {"AP_EraseSecurityInfo", reinterpret_cast<FARPROC>(&ScriptedErase)},
            {"AP_EraseSecurityInfoSafeMode", reinterpret_cast<FARPROC>(&ScriptedEraseOpen)},
            {"JMChipRstEx", reinterpret_cast<FARPROC>(&ScriptedChipReset)},
            {"AP_DiskPartition", reinterpret_cast<FARPROC>(&ScriptedPartition)},
            {"AP_FormatDisk", reinterpret_cast<FARPROC>(&ScriptedFormat)},
            {"AP_ChangeLunNumber", reinterpret_cast<FARPROC>(&ScriptedChangeLun)},
            {"GetSDKVer", nullptr},  // optional: absent
            {"AP_EraseDisk", nullptr},
        };
        for (const Entry& entry : kEntries) {
            if (std::strcmp(entry.name, name) == 0) {
                return entry.address;
            }
        }
        return reinterpret_cast<FARPROC>(&UnscriptedEntry);
    }
};

std::string Entries(const std::vector<Call>& calls) {
    std::string text;
    for (const Call& call : calls) {
        text += (text.empty() ? "" : ", ") + call.entry;
    }
    return text;
}

class ScriptedDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_drives.clear();
        g_calls.clear();
        // A state folder for the prompts the emulator's tool shows.
        prompts_ = std::make_unique<EmulatorDrives>(TestName());
        ResetReturnLimitMs() = kReturnLimitMs;
    }
    void TearDown() override {
        EndFormatPrompts();
        ResetReturnLimitMs() = kResetReturnLimitMs;
        operations_.reset();
        manager_.reset();
        prompts_.reset();
        g_drives.clear();
        g_calls.clear();
    }
    // The drives are in g_drives: the library is bound, the operations made, nothing called yet.
    void Bind() {
        // The manager before goes first: going, it unbinds the process's one entry table.
        operations_.reset();
        manager_.reset();
        manager_ = std::make_unique<DriveManager>(bridge_);
        ASSERT_NE(manager_->entries(), nullptr);
        operations_ = std::make_unique<DriveOperations>(*manager_, nullptr);
        operations_->SetReturnLimit(kReturnLimitMs);
        g_calls.clear();
    }

    ScriptedBridge bridge_;
    std::unique_ptr<EmulatorDrives> prompts_;
    std::unique_ptr<DriveManager> manager_;
    std::unique_ptr<DriveOperations> operations_;
};

// ---- Two drives with one identity key ------------------------------------------------------------

const std::string kTwinSerial = "VQTWIN000001";

ScriptedDrive Twin(int port, const char* letter, SecurityState state, const char* password) {
    return ScriptedDrive{UnitPath(port, kTwinSerial, true), UnitPath(port, kTwinSerial, false), letter, "", state,
                         password};
}

// The reset finds its drive again by the identity key after the restart: with two drives
// reporting the key it cannot tell which one comes back, so it erases neither, whichever unit
// names it. An action named by a path neither drive has is refused alike.
TEST_F(ScriptedDriveTest, KeyTwoDrivesReportIsNeverGuessed) {
    g_drives = {Twin(1, "P", SecurityState::Locked, kPassword), Twin(2, "Q", SecurityState::Locked, kPassword)};
    ASSERT_NO_FATAL_FAILURE(Bind());
    struct Case {
        const char* name;
        std::string path;
        DriveAction action;
    };
    const Case cases[] = {
        {"reset named by the first drive's disk unit", g_drives[0].disk, DriveAction::Reset},
        {"reset named by the second drive's disk unit", g_drives[1].disk, DriveAction::Reset},
        {"reset named by the second drive's CD-ROM unit", g_drives[1].cd, DriveAction::Reset},
        {"reset named by a path neither has now", UnitPath(3, kTwinSerial, true), DriveAction::Reset},
        {"unlock named by a path neither has now", UnitPath(3, kTwinSerial, true), DriveAction::UnlockTyped},
    };
    WillingVolumes volumes;
    for (const Case& c : cases) {
        g_calls.clear();
        const OperationOutcome outcome = Act(*operations_, c.action, TargetAt(c.path), volumes);
        EXPECT_EQ(outcome.result, OperationResult::SameKeyTwice) << c.name;
        EXPECT_FALSE(outcome.erased) << c.name;
        EXPECT_EQ(Entries(g_calls), "") << c.name;
    }
    for (const ScriptedDrive& drive : g_drives) {
        EXPECT_EQ(drive.state, SecurityState::Locked) << drive.disk;
        EXPECT_EQ(drive.password, kPassword) << drive.disk;
    }
}

struct UnitCase {
    const char* name;
    DriveAction action;
    SecurityState before;
    const char* passwordBefore;
    SecurityState after;
    const char* passwordAfter;
    const char* entries;  // what the named unit is sent, in order
};

class NamedUnitTest : public ScriptedDriveTest, public ::testing::WithParamInterface<UnitCase> {};

// Of two drives that report one identity key, an action named by one unit's path acts on that
// unit alone, and its outcome reads that unit.
TEST_P(NamedUnitTest, ActsOnThatUnitOnly) {
    const UnitCase& c = GetParam();
    for (const std::size_t named : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(named == 0 ? "the first drive named" : "the second drive named");
        g_drives = {Twin(1, "P", c.before, c.passwordBefore), Twin(2, "Q", c.before, c.passwordBefore)};
        ASSERT_NO_FATAL_FAILURE(Bind());
        const ScriptedDrive namedBefore = g_drives[named];
        WillingVolumes volumes;

        const OperationOutcome outcome = Act(*operations_, c.action, TargetAt(namedBefore.disk), volumes);
        EXPECT_EQ(outcome.result, OperationResult::Done);
        EXPECT_TRUE(outcome.attached);
        EXPECT_STREQ(outcome.drive.target.path.bytes, namedBefore.disk.c_str());
        EXPECT_EQ(outcome.drive.state, c.after);

        EXPECT_EQ(Entries(g_calls), c.entries);
        for (const Call& call : g_calls) {
            EXPECT_EQ(call.path, namedBefore.disk) << call.entry;
        }
        EXPECT_EQ(volumes.opened, c.action == DriveAction::Lock ? namedBefore.diskLetters : "");
        EXPECT_EQ(g_drives[named].state, c.after);
        EXPECT_EQ(g_drives[named].password, c.passwordAfter);
        const ScriptedDrive& other = g_drives[1 - named];
        EXPECT_EQ(other.state, c.before) << "the other drive";
        EXPECT_EQ(other.password, c.passwordBefore) << "the other drive";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, NamedUnitTest,
    ::testing::Values(UnitCase{"UnlockTyped", DriveAction::UnlockTyped, SecurityState::Locked, kPassword,
                               SecurityState::Unlocked, kPassword, "AP_Login"},
                      UnitCase{"ChangePassword", DriveAction::ChangePassword, SecurityState::Unlocked, kPassword,
                               SecurityState::Unlocked, kNewPassword, "AP_ChangePwd"},
                      UnitCase{"SetPassword", DriveAction::SetPassword, SecurityState::NoPassword, "",
                               SecurityState::Locked, kNewPassword, "AP_SetPwd, JMChipRstEx"},
                      UnitCase{"RemovePassword", DriveAction::RemovePassword, SecurityState::Unlocked, kPassword,
                               SecurityState::NoPassword, "", "AP_EraseSecurityInfoSafeMode, JMChipRstEx"},
                      UnitCase{"Lock", DriveAction::Lock, SecurityState::Unlocked, kPassword, SecurityState::Locked,
                               kPassword, "JMChipRstEx"}),
    [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.name); });

// ---- The reset's CD-ROM layout step --------------------------------------------------------------

struct LayoutCase {
    const char* name;
    bool cdromDriveFirst;  // the drive with the CD-ROM volume is listed first
    bool resetCdromDrive;  // that drive is reset (else the one without)
};

class ResetLayoutTest : public ScriptedDriveTest, public ::testing::WithParamInterface<LayoutCase> {};

// A finished reset writes the drive's layout (AP_ChangeLunNumber, then a restart) only when the
// reset drive itself shows no CD-ROM volume, whatever the other attached drive shows.
TEST_P(ResetLayoutTest, FollowsTheResetDrivesOwnUnits) {
    const LayoutCase& c = GetParam();
    char letter[8] = {};
    if (::GetEnvironmentVariableA("VELQUORA_CDROM_LETTER", letter, sizeof letter) != 1) {
        GTEST_SKIP() << "VELQUORA_CDROM_LETTER names no letter of this prefix that is a CD-ROM drive "
                        "(the test's CTest entry prepares R:)";
    }
    const std::string root = std::string(1, letter[0]) + ":\\";
    ASSERT_EQ(::GetDriveTypeA(root.c_str()), static_cast<UINT>(DRIVE_CDROM)) << root << " is no CD-ROM drive here";

    const ScriptedDrive withCdrom{UnitPath(1, "VQLAYOUT000A", true), UnitPath(1, "VQLAYOUT000A", false), "P",
                                  std::string(1, letter[0]), SecurityState::Locked, kPassword};
    const ScriptedDrive diskOnly{UnitPath(2, "VQLAYOUT000B", true), "", "Q", "", SecurityState::Locked, kPassword};
    g_drives = c.cdromDriveFirst ? std::vector<ScriptedDrive>{withCdrom, diskOnly}
                                 : std::vector<ScriptedDrive>{diskOnly, withCdrom};
    ASSERT_NO_FATAL_FAILURE(Bind());
    // As a listing reads them: the CD-ROM volume is the one drive's alone.
    const std::vector<AttachedDrive> listed = ListAttachedDrives(*manager_);
    ASSERT_EQ(listed.size(), 2u);
    for (const AttachedDrive& drive : listed) {
        EXPECT_EQ(drive.cdromSeen, drive.target.key == "VQLAYOUT000A") << drive.target.key;
    }
    g_calls.clear();

    const ScriptedDrive& reset = c.resetCdromDrive ? withCdrom : diskOnly;
    const OperationOutcome outcome = operations_->Reset(TargetAt(reset.disk));
    EXPECT_EQ(outcome.result, OperationResult::Done);
    EXPECT_TRUE(outcome.erased);
    const std::string erased = "AP_EraseSecurityInfo, JMChipRstEx, AP_DiskPartition, AP_FormatDisk";
    EXPECT_EQ(Entries(g_calls), c.resetCdromDrive ? erased : erased + ", AP_ChangeLunNumber, JMChipRstEx");
    for (const Call& call : g_calls) {
        EXPECT_EQ(call.path, reset.disk) << call.entry;
    }
    for (const ScriptedDrive& drive : g_drives) {
        const bool isReset = drive.disk == reset.disk;
        EXPECT_EQ(drive.state, isReset ? SecurityState::NoPassword : SecurityState::Locked) << drive.disk;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Listings, ResetLayoutTest,
    ::testing::Values(LayoutCase{"DriveWithoutCdromResetAfterOneWithIt", true, false},
                      LayoutCase{"DriveWithoutCdromResetBeforeOneWithIt", false, false},
                      LayoutCase{"DriveWithCdromResetAfterOneWithout", false, true},
                      LayoutCase{"DriveWithCdromResetBeforeOneWithout", true, true}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
