#pragma once
// One drive acted on by one program at a time: every process of the suite that acts on a drive
// (the window's jobs, each command of the command-line tool) holds the drive's gate for the whole
// action, from reading the drive again to the last follow-up. A second program is told at once
// that the drive is in use, never made to wait.
//
// The gate is a named mutex in the machine-wide namespace, keyed by the drive's identity key, so
// that programs of every session meet at it. Its descriptor lets only SYSTEM and the
// Administrators group reach it: an ordinary program of the same account can neither open nor
// hold a gate the suite made. A name made first by someone else (a squatted name: owner or
// rights other than ours) is never used as a gate: the action is refused with its own reason, and
// nothing acts on the drive without the gate. (A private namespace bounded by the Administrators
// group would keep such a name from being made at all; Wine has none.)
//
// A mutex belongs to the thread that took it: take and release it on the thread that acts.

#include "base/Win32Handles.h"

#include <windows.h>

#include <string>
#include <string_view>

// How the gate's named object is made and examined: the system's, or a test's.
class GateObjects {
public:
    // CreateMutexW with the descriptor, not owned; `existed` when the name was there already.
    [[nodiscard]] virtual base::UniqueHandle Create(const std::wstring& name, SECURITY_ATTRIBUTES& attributes,
                                                    bool& existed, DWORD& error) = 0;
    // The owner and DACL of an object as SDDL ("O:...D:..."); empty when they cannot be read.
    [[nodiscard]] virtual std::wstring OwnerAndRights(HANDLE object) = 0;

protected:
    ~GateObjects() = default;
};

class SystemGateObjects final : public GateObjects {
public:
    [[nodiscard]] base::UniqueHandle Create(const std::wstring& name, SECURITY_ATTRIBUTES& attributes, bool& existed,
                                            DWORD& error) override;
    [[nodiscard]] std::wstring OwnerAndRights(HANDLE object) override;
};

// The gate's descriptor: owned by the Administrators group, reachable by SYSTEM and
// Administrators only, nothing inherited.
inline constexpr const wchar_t* kDriveGateSddl = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

// The gate's name for an identity key: the key's bytes in hexadecimal, so that no character of
// a drive's description reaches the object's name as it is.
[[nodiscard]] std::wstring DriveGateName(std::string_view identityKey);

// Whether a gate found existing is one the suite made: its owner is SYSTEM or Administrators and
// every entry of its DACL grants to SYSTEM or Administrators only.
[[nodiscard]] bool IsSuiteGate(const std::wstring& ownerAndRights);

class DriveGate {
public:
    static constexpr DWORD kGateWaitMs = 500;

    enum class State {
        Held,       // this thread holds the drive
        InUse,      // another program (or another job of this one) acts on the drive now
        Untrusted,  // the name was made by someone else: nothing may act through it
        Failed,     // the gate could not be made (`error`)
    };

    // Takes the drive's gate, waiting at most `waitMs`: long enough for a program that only
    // looks (a status peeks at the gate for an instant), never as long as an action holds it.
    [[nodiscard]] static DriveGate Take(std::string_view identityKey, GateObjects& objects,
                                        DWORD waitMs = kGateWaitMs);
    [[nodiscard]] static DriveGate Take(std::string_view identityKey, DWORD waitMs = kGateWaitMs);

    // A gate that holds nothing, to be assigned a taken one.
    [[nodiscard]] static DriveGate Unheld() { return DriveGate(); }

    DriveGate(DriveGate&& other) noexcept = default;
    DriveGate& operator=(DriveGate&& other) noexcept;
    DriveGate(const DriveGate&) = delete;
    DriveGate& operator=(const DriveGate&) = delete;
    ~DriveGate();

    [[nodiscard]] State state() const noexcept { return state_; }
    [[nodiscard]] bool held() const noexcept { return state_ == State::Held; }
    [[nodiscard]] DWORD error() const noexcept { return error_; }

private:
    DriveGate() = default;
    void Release() noexcept;

    base::UniqueHandle mutex_;
    State state_ = State::Failed;
    DWORD error_ = ERROR_SUCCESS;
};
