#include "service/KeyChangeWatch.h"

#include "common/OrganisationPolicies.h"

#include <string>

bool KeyChangeWatch::Watch(base::UniqueRegistryKey key, bool subtree) {
    key_.reset();
    if (!changed_ || !key) {
        return false;
    }
    constexpr DWORD kWhat = REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_NAME;
    if (::RegNotifyChangeKeyValue(key.get(), subtree ? TRUE : FALSE, kWhat, changed_.get(), TRUE) != ERROR_SUCCESS) {
        return false;
    }
    key_ = std::move(key);
    return true;
}

bool WatchPolicyKey(KeyChangeWatch& watch) {
    // The policies' key itself, then each key above it up to the machine's software key.
    std::wstring path = kPolicyKeyPath;
    for (bool own = true;; own = false) {
        base::UniqueRegistryKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_NOTIFY | KEY_WOW64_64KEY, key.put()) ==
            ERROR_SUCCESS) {
            // Below its own key a policy is only a value; above it, the key's making counts.
            return watch.Watch(std::move(key), !own);
        }
        const std::size_t parent = path.rfind(L'\\');
        if (parent == std::wstring::npos) {
            watch.Stop();
            return false;
        }
        path.erase(parent);
    }
}
