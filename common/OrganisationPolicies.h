#pragma once
// The organisation's policies: values an administrator sets under
// HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Halvenmoor\VelquoraSSD (by Group Policy, with the
// administrative templates shipped in the release's policies folder, or by hand). Each one set
// overrides the person's choice, and every front end says so ("set by your organisation").
//
// One table, kPolicyDefinitions, names each policy, its registry value, its type and its
// meaning. The reader below is made from it, and a test holds the shipped templates
// (common/policies) to it: a policy is added here and in the templates, nowhere else.
//
// Only administrators and SYSTEM may write below HKLM\SOFTWARE\Policies, so a value there is the
// computer's own rule. A value that is missing, of another type, or of another number than 0 or
// 1 is "not set": nothing the organisation has not clearly asked for is taken as its rule.

#include <windows.h>

#include <optional>

// Below HKEY_LOCAL_MACHINE, always in the computer's own (64-bit) registry view, where Group
// Policy writes it.
inline constexpr const wchar_t* kPolicyKeyPath = L"SOFTWARE\\Policies\\Halvenmoor\\VelquoraSSD";

// What the organisation set; nullopt: not set, the person chooses.
struct OrganisationPolicies {
    // false: no drive is unlocked with a password kept on this computer. The option is not
    // offered, and the copies of every account are ignored, and deleted where they are seen.
    std::optional<bool> trustedUnlockAllowed;
    // Lock every open drive when the computer locks, sleeps or signs the person out: forced on
    // (true) or forced off (false), whatever the computer's own setting says.
    std::optional<bool> lockWithComputer;
    // Whether a drive with files open on it may be locked by force. true: a lock may force (and
    // the lock made when the computer locks forces it); false: no lock forces.
    std::optional<bool> forcedLockAllowed;
    // false: no drive is reset (its data erased after a forgotten password): an organisation that
    // keeps the data collects the drive instead. A reset that erased a drive already may still
    // be finished: that loses nothing more.
    std::optional<bool> resetAllowed;

    [[nodiscard]] bool TrustedUnlockAllowed() const noexcept { return trustedUnlockAllowed.value_or(true); }
    [[nodiscard]] bool ResetAllowed() const noexcept { return resetAllowed.value_or(true); }
};

enum class PolicyValueKind {
    Boolean,  // REG_DWORD, 1 (the template's "Enabled") or 0 ("Disabled")
};

struct PolicyDefinition {
    // The template's policy name, and the registry value it writes (the same word).
    const wchar_t* name;
    const wchar_t* valueName;
    PolicyValueKind kind;
    std::optional<bool> OrganisationPolicies::*field;
    // What 1 and 0 mean, for the reader of the code; the templates say it in every language.
    const char* whenOne;
    const char* whenZero;
};

inline constexpr PolicyDefinition kPolicyDefinitions[] = {
    {L"AllowTrustedComputerUnlock", L"AllowTrustedComputerUnlock", PolicyValueKind::Boolean,
     &OrganisationPolicies::trustedUnlockAllowed, "a drive may be unlocked with a password kept on this computer",
     "no password is kept on this computer, and no copy of any account is used"},
    {L"LockWhenComputerLocks", L"LockWhenComputerLocks", PolicyValueKind::Boolean,
     &OrganisationPolicies::lockWithComputer, "open drives lock when the computer locks, sleeps or signs out",
     "open drives stay open when the computer locks, sleeps or signs out"},
    {L"AllowForcedLock", L"AllowForcedLock", PolicyValueKind::Boolean, &OrganisationPolicies::forcedLockAllowed,
     "a drive with files open may be locked by force", "no drive with files open is locked by force"},
    {L"AllowReset", L"AllowReset", PolicyValueKind::Boolean, &OrganisationPolicies::resetAllowed,
     "a drive whose password was forgotten may be reset", "no drive is reset"},
};

// A REG_DWORD of 0 or 1 in `key` as false or true; anything else (missing, another type or
// number) as nothing.
[[nodiscard]] std::optional<bool> ReadZeroOrOne(HKEY key, const wchar_t* valueName);

// Reads every policy of the table from `path` below `root` (the tests' own key; the programs use
// the defaults). A key that is missing or cannot be read sets nothing.
[[nodiscard]] OrganisationPolicies ReadOrganisationPolicies(HKEY root = HKEY_LOCAL_MACHINE,
                                                            const wchar_t* path = kPolicyKeyPath);
