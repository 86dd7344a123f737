#include "service/KeyChangeWatch.h"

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
    // Watched from the machine's policies' key down: a key deleted does not always tell its own
    // watch, but its parent's subtree hears of it, as of a key made and of a value changed.
    constexpr const wchar_t* kRoots[] = {L"SOFTWARE\\Policies", L"SOFTWARE"};
    for (const wchar_t* root : kRoots) {
        base::UniqueRegistryKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, root, 0, KEY_NOTIFY | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS) {
            return watch.Watch(std::move(key), true);
        }
    }
    watch.Stop();
    return false;
}
