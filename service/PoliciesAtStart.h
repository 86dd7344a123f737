#pragma once
// What the service does with the organisation's policies (common/OrganisationPolicies.h) as it
// starts. It runs as SYSTEM, the one part of the suite that sees every account's store secret
// (HKLM, see common/TrustedPasswordsLocation.h): while kept passwords are not allowed, every
// secret goes, so that no account's sealed copy opens anywhere, even one of an account whose
// client never runs again; each account's copies themselves are deleted where its client or
// tool next sees them.
//
// The lock when the computer locks and the forced lock are read where they are acted on, when
// the notification comes: a policy changed meanwhile counts at once.

#include "common/AuditLog.h"
#include "common/OrganisationPolicies.h"

#include <string_view>

// `service` names the service in the event written when secrets were deleted.
void ApplyPoliciesAtStart(const OrganisationPolicies& policies, std::wstring_view service,
                          const audit::EventLog& log = audit::ProcessEventLog()) noexcept;
