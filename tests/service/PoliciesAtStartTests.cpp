// What the service does with the organisation's policies as it starts: while kept passwords are
// not allowed, every account's store secret goes, and that is written to the event log once,
// when there was one to delete.

#include "LoggedEvents.h"
#include "common/TrustedPasswordsLocation.h"
#include "service/PoliciesAtStart.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The secret's value is named by an account's SID, as one user of this machine would have it.
const std::wstring kSecretValue = L"S-1-5-21-1-2-3-1001";

// Makes the key too when it is absent, so a case can plant its secret after the round before has
// deleted the whole key.
bool PlantSecret() {
    const BYTE secret[32] = {7};
    return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, trust::kStoreSecretsKeyPath, kSecretValue.c_str(), REG_BINARY,
                             secret, sizeof secret) == ERROR_SUCCESS;
}

// Asks for the key, not for the planted value: an empty key left behind would still count as kept.
// So the test demands that the key itself goes.
bool SecretKept() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, trust::kStoreSecretsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

TEST(PoliciesAtStartTest, SecretsGoOnlyWhileKeptPasswordsAreNotAllowedAndTheirEndIsWrittenOnce) {
    struct Case {
        const char* name;
        // Three states: a policy that is not set must behave like one that allows, and only an
        // explicit false deletes.
        std::optional<bool> trustedUnlockAllowed;
        bool secretKept;
    };
    const Case cases[] = {
        {"not set", std::nullopt, true},
        {"allowed", true, true},
        {"not allowed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PlantSecret());
        OrganisationPolicies policies;
        policies.trustedUnlockAllowed = c.trustedUnlockAllowed;
        testsupport::RecordedEvents events;
        ApplyPoliciesAtStart(policies, L"VelquoraSSDServer", events);
        EXPECT_EQ(SecretKept(), c.secretKept);
        if (c.secretKept) {
            EXPECT_TRUE(events.entries().empty());
        } else {
            // An assertion, because the first entry is read right after it; it demands exactly one
            // event, not merely that this one is among them.
            ASSERT_EQ(events.ids(), std::vector<audit::EventId>{audit::EventId::StoredCopiesVoidedByPolicy});
            EXPECT_EQ(events.entries()[0].subject, L"VelquoraSSDServer");
            EXPECT_EQ(events.entries()[0].detail, L"AllowTrustedComputerUnlock");
            // Emptied so that the second call, made with the secret already gone, is judged by its
            // own events alone.
            events.clear();
            ApplyPoliciesAtStart(policies, L"VelquoraSSDServer", events);
            EXPECT_TRUE(events.entries().empty()) << "nothing left to delete: nothing written";
        }
        (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, trust::kStoreSecretsKeyPath);
    }
}

}  // namespace
