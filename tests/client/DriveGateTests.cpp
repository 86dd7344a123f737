// The drive's gate across processes: held once, refused while held, released with its owner; a
// name made first by someone else is never used; and the state each action needs.

#include "client/operations/DriveGate.h"
#include "client/operations/DriveOperations.h"
#include "client/operations/SingleInstance.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <string>
#include <thread>

namespace {

// A unique key per test: gates are machine-wide names.
std::string KeyFor(const char* test) {
    return std::string(test) + std::to_string(::GetCurrentProcessId());
}

// The squatter's seam: the name is already there, made with the descriptor the test gives.
class SquattedObjects final : public GateObjects {
public:
    explicit SquattedObjects(std::wstring ownerAndRights) : ownerAndRights_(std::move(ownerAndRights)) {}
    base::UniqueHandle Create(const std::wstring& name, SECURITY_ATTRIBUTES& attributes, bool& existed,
                              DWORD& error) override {
        base::UniqueHandle mutex(::CreateMutexW(&attributes, FALSE, name.c_str()));
        error = ::GetLastError();
        existed = true;
        return mutex;
    }
    std::wstring OwnerAndRights(HANDLE) override { return ownerAndRights_; }

private:
    std::wstring ownerAndRights_;
};

}  // namespace

TEST(DriveGateTest, HeldOnceAndFreeAgainWhenItsHolderLetsGo) {
    const std::string key = KeyFor("held");
    DriveGate first = DriveGate::Take(key);
    ASSERT_EQ(first.state(), DriveGate::State::Held);
    // Another job of this program, on a thread of its own, is told at once.
    DriveGate::State second = DriveGate::State::Failed;
    std::thread([&] { second = DriveGate::Take(key).state(); }).join();
    EXPECT_EQ(second, DriveGate::State::InUse);
    // Another drive is not held by it.
    DriveGate other = DriveGate::Take(KeyFor("other"));
    EXPECT_EQ(other.state(), DriveGate::State::Held);
    first = DriveGate::Unheld();  // let go
    std::thread([&] { second = DriveGate::Take(key).state(); }).join();
    EXPECT_EQ(second, DriveGate::State::Held);
}

TEST(DriveGateTest, AGateWhoseHolderEndedIsTakenAgain) {
    const std::string key = KeyFor("abandoned");
    std::thread([&] {
        DriveGate taken = DriveGate::Take(key);
        ASSERT_TRUE(taken.held());
        // The thread ends without letting go, as a process that was ended while it acted.
        (void)new DriveGate(std::move(taken));  // never released: its mutex is abandoned
    }).join();
    EXPECT_EQ(DriveGate::Take(key).state(), DriveGate::State::Held);
}

TEST(DriveGateTest, ANameMadeBySomeoneElseIsNeverUsed) {
    struct Case {
        const wchar_t* ownerAndRights;
        DriveGate::State state;
    };
    const Case cases[] = {
        {L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", DriveGate::State::Held},
        {L"O:SYD:P(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)(D;;GA;;;WD)", DriveGate::State::Held},
        // The user's own mutex, as an ordinary program makes it.
        {L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)", DriveGate::State::Untrusted},
        // Ours in name, but everyone may hold it.
        {L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;WD)", DriveGate::State::Untrusted},
        {L"O:BAD:NO_ACCESS_CONTROL", DriveGate::State::Untrusted},
        {L"O:BA", DriveGate::State::Untrusted},
        {L"", DriveGate::State::Untrusted},  // rights that cannot be read are no proof
    };
    for (const Case& test : cases) {
        SquattedObjects squatted(test.ownerAndRights);
        EXPECT_EQ(DriveGate::Take(KeyFor("squatted"), squatted).state(), test.state) << std::wstring(test.ownerAndRights).size();
    }
}

TEST(DriveGateTest, AnOrdinaryProgramsMutexOfTheSameNameStopsTheGate) {
    // Made before the suite's, with the default rights of its maker.
    const std::string key = KeyFor("ordinary");
    base::UniqueHandle squatter(::CreateMutexW(nullptr, FALSE, DriveGateName(key).c_str()));
    ASSERT_TRUE(squatter.valid());
    EXPECT_EQ(DriveGate::Take(key).state(), DriveGate::State::Untrusted);
}

// The client's own mutex: what it is made with, and what a name found existing is taken for. The
// object is unnamed here, so that no client of the machine is disturbed.
class ScriptedInstanceObjects final : public GateObjects {
public:
    bool existed = false;
    bool fails = false;
    std::wstring ownerAndRights;
    std::wstring askedName;
    std::wstring madeWith;  // the descriptor handed over, as SDDL

    base::UniqueHandle Create(const std::wstring& name, SECURITY_ATTRIBUTES& attributes, bool& found,
                              DWORD& error) override {
        askedName = name;
        wchar_t* text = nullptr;
        if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
                attributes.lpSecurityDescriptor, SDDL_REVISION_1,
                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
            madeWith = text;
            ::LocalFree(text);
        }
        found = existed;
        error = fails ? ERROR_ACCESS_DENIED : existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
        return fails ? base::UniqueHandle() : base::UniqueHandle(::CreateMutexW(&attributes, FALSE, nullptr));
    }
    std::wstring OwnerAndRights(HANDLE) override { return ownerAndRights; }
};

TEST(SingleInstanceTest, OnlyAClientOfTheSuiteSilencesAnother) {
    struct Case {
        const char* name;
        bool existed;
        bool fails;
        const wchar_t* ownerAndRights;
        bool anotherClientRuns;
        bool held;
    };
    const Case cases[] = {
        {"no client runs", false, false, L"", false, true},
        {"a client of the suite runs", true, false, L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", true, false},
        {"an ordinary program made the name first", true, false,
         L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)", false, false},
        {"Administrators' in name, but anyone may hold it", true, false, L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;WD)",
         false, false},
        {"rights that cannot be read", true, false, L"", false, false},
        {"a name that shuts the client out", false, true, L"", false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedInstanceObjects objects;
        objects.existed = test.existed;
        objects.fails = test.fails;
        objects.ownerAndRights = test.ownerAndRights;
        const SingleInstanceClaim claim = ClaimSingleInstance(objects);
        EXPECT_EQ(objects.askedName, L"VelquoraSSD") << "the name peers know";
        EXPECT_EQ(objects.madeWith, L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)");
        EXPECT_EQ(claim.anotherClientRuns, test.anotherClientRuns);
        EXPECT_EQ(claim.mutex.valid(), test.held);
    }
}

TEST(DriveGateTest, TheNameHoldsNoCharacterOfTheKeyAsItIs) {
    EXPECT_EQ(DriveGateName("VQ\\x:"), L"Global\\VelquoraSSD.Drive.56515C783A");
    EXPECT_EQ(DriveGate::Take({}).state(), DriveGate::State::Failed);
}

TEST(ActionStateTest, EachActionNeedsItsState) {
    struct Case {
        DriveAction action;
        SecurityState state;
        bool admitted;
    };
    const Case cases[] = {
        {DriveAction::UnlockTyped, SecurityState::Locked, true},
        {DriveAction::UnlockTyped, SecurityState::Unlocked, false},
        {DriveAction::UnlockSealed, SecurityState::Locked, true},
        {DriveAction::UnlockSealed, SecurityState::NoPassword, false},
        {DriveAction::Reset, SecurityState::Locked, true},
        {DriveAction::Reset, SecurityState::Unlocked, false},  // an open drive is never erased
        {DriveAction::Reset, SecurityState::QueryFailed, false},
        {DriveAction::Lock, SecurityState::Unlocked, true},
        {DriveAction::Lock, SecurityState::NoPassword, false},
        {DriveAction::ChangePassword, SecurityState::Unlocked, true},
        {DriveAction::ChangePassword, SecurityState::Locked, false},
        {DriveAction::RemovePassword, SecurityState::Unlocked, true},
        {DriveAction::RemovePassword, SecurityState::NoPassword, false},
        {DriveAction::SetPassword, SecurityState::NoPassword, true},
        {DriveAction::SetPassword, SecurityState::Unlocked, false},
        {DriveAction::FinishReset, SecurityState::NoPassword, true},
        {DriveAction::FinishReset, SecurityState::Locked, false},
        {DriveAction::Forget, SecurityState::QueryFailed, true},
    };
    for (const Case& test : cases) {
        const std::optional<OperationResult> refusal = RefusalForState(test.action, test.state);
        EXPECT_EQ(!refusal.has_value(), test.admitted)
            << "action " << static_cast<int>(test.action) << " state " << static_cast<int>(test.state);
        if (refusal) {
            EXPECT_EQ(*refusal, OperationResult::StateChanged);
        }
    }
}
