#pragma once
// A registry key watched for a change, with the event the change signals. The service follows
// the computer's setting and the organisation's policies through two of them, without a restart.
//
// The policies' key is often missing (no policy configured), and a missing key cannot be
// watched: then the deepest key above it that exists is watched with its subkeys, and the watch
// is taken again from the top after each change, so that it reaches the policies' key once
// Group Policy makes it.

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

// The organisation's policies' key (common/OrganisationPolicies.h) watched, or the deepest key
// above it that exists.
bool WatchPolicyKey(KeyChangeWatch& watch);
