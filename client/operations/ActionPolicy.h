#pragma once
// What the organisation's policies (common/OrganisationPolicies.h) leave of each action on a
// drive, decided here once: the operations follow it, and the window and the tool ask it before
// they ask a person for anything.

#include "client/operations/DriveOperations.h"
#include "client/trust/TrustedPasswords.h"
#include "common/OrganisationPolicies.h"

// Whether `policies` refuse `action` outright: a reset while resets are not allowed, an unlock
// with a kept password while that is not allowed. Finishing a reset whose erase happened is
// never refused: nothing more is lost by it.
[[nodiscard]] bool RefusedByPolicy(DriveAction action, const OrganisationPolicies& policies) noexcept;
// The registry value name of the policy that refuses `action` (as the event log names it); empty
// for an action no policy refuses.
[[nodiscard]] const wchar_t* PolicyRefusing(DriveAction action) noexcept;

// The store of sealed copies a front end may use under `policies`: `store` itself, or null while
// the organisation does not allow unlocking with a kept password. Then the account's copies are
// deleted here, where they are next seen: none is left to be opened later by anything.
[[nodiscard]] const trust::TrustedPasswords* StoreAllowedBy(const OrganisationPolicies& policies,
                                                           const trust::TrustedPasswords* store);
