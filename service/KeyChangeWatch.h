#pragma once
// A registry key watched for a change, with the event the change signals. The service follows
// the computer's setting and the organisation's policies through two of them, without a restart.
//
// The organisation's policies' key is often missing (no policy configured), and a key that is
// deleted does not always signal its own watch: the policies are watched from the machine's
// policies key down, with its subkeys, so that the key's making, its values and its deletion all
// count. A change elsewhere below it only costs a second read.

#include "base/Win32Handles.h"

#include <windows.h>

class KeyChangeWatch {
public:
    KeyChangeWatch() : changed_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

    // Watches `key` (owned from now on) for values set or deleted, and with `subtree` for keys
    // made or deleted below it; false, and nothing watched, when the system refuses.
    bool Watch(base::UniqueRegistryKey key, bool subtree);
    void Stop() noexcept { key_.reset(); }

    [[nodiscard]] bool watching() const noexcept { return static_cast<bool>(key_); }
    [[nodiscard]] HANDLE changed() const noexcept { return changed_.get(); }

private:
    base::UniqueHandle changed_;  // auto-reset
    base::UniqueRegistryKey key_;
};

// HKLM\SOFTWARE\Policies watched with its subkeys (the software key, should it be missing), where
// the organisation's policies are kept (common/OrganisationPolicies.h).
bool WatchPolicyKey(KeyChangeWatch& watch);
