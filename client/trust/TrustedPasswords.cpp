#include "client/trust/TrustedPasswords.h"

#include "base/SecureMemory.h"
#include "base/Win32Handles.h"
#include "client/trust/DataProtection.h"
#include "client/trust/SealedValueName.h"
#include "client/trust/TypedUnlockRule.h"
#include "common/TrustedPasswordsLocation.h"

#include <cstring>
#include <vector>

namespace trust {

namespace {

// What is sealed: a mark of the layout, the last typed unlock, the password field. The time is
// sealed too, so that it cannot be moved on without the account's own keys.
struct SealedContent {
    std::uint32_t mark;
    std::uint32_t version;
    std::uint64_t lastTypedUnlock;
    char password[sizeof(PasswordField::bytes)];
};
constexpr std::uint32_t kContentMark = 0x50545156;  // "VQTP"
constexpr std::uint32_t kContentVersion = 1;
static_assert(sizeof(SealedContent) == 16 + sizeof(PasswordField::bytes));

// Wipes the content on every way out.
struct BurnedContent {
    SealedContent content{};
    BurnedContent() = default;
    ~BurnedContent() { base::Burn(&content, sizeof content); }
    BurnedContent(const BurnedContent&) = delete;
    BurnedContent& operator=(const BurnedContent&) = delete;
};

// The extra entropy: a purpose label, the account's store secret and the drive's identity key.
// A copy moved to another drive's value is sealed with the other key and does not open there;
// without the secret, which only elevated code reads, no copy opens and none can be made.
class Entropy {
public:
    Entropy(const StoreSecretBytes& secret, std::string_view identityKey)
        : bytes_(kLabel.size() + sizeof secret.bytes + identityKey.size()) {
        std::memcpy(bytes_.data(), kLabel.data(), kLabel.size());
        std::memcpy(bytes_.data() + kLabel.size(), secret.bytes, sizeof secret.bytes);
        if (!identityKey.empty()) {
            std::memcpy(bytes_.data() + kLabel.size() + sizeof secret.bytes, identityKey.data(), identityKey.size());
        }
    }
    ~Entropy() { base::Burn(bytes_.data(), bytes_.size()); }
    Entropy(const Entropy&) = delete;
    Entropy& operator=(const Entropy&) = delete;
    [[nodiscard]] const BYTE* data() const noexcept { return bytes_.data(); }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }

private:
    static constexpr std::string_view kLabel = "VelquoraSSD trusted drive password\n";
    std::vector<BYTE> bytes_;
};

// The store's key: opened as the process's rights allow, or made (and given the store's rights,
// also when it was there before) when `create`.
DWORD OpenKey(const StoreLocation& location, REGSAM access, bool create, base::UniqueRegistryKey& key) {
    return create ? CreateProtectedKey(*location.rights, location.root, location.path, access, key)
                  : location.rights->Open(location.root, location.path, access, key);
}

}  // namespace

StoreSecretLocation DefaultSecretLocation() { return StoreSecretLocation{HKEY_LOCAL_MACHINE, kStoreSecretsKeyPath}; }

StoreLocation DefaultStoreLocation() {
    StoreLocation location;
    location.root = HKEY_CURRENT_USER;
    location.path = kTrustedPasswordsKeyPath;
    return location;
}

TrustedPasswords::TrustedPasswords(StoreLocation location, std::shared_ptr<const TrustClock> clock)
    : location_(std::move(location)), clock_(std::move(clock)) {}

bool TrustedPasswords::IsTrusted(std::string_view identityKey) const {
    const std::optional<std::wstring> name = SealedValueName(identityKey);
    base::UniqueRegistryKey key;
    if (!name || OpenKey(location_, KEY_QUERY_VALUE, false, key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    return ::RegQueryValueExW(key.get(), name->c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_BINARY;
}

DWORD TrustedPasswords::Store(std::string_view identityKey, const PasswordField& password) const {
    const std::optional<std::wstring> name = SealedValueName(identityKey);
    if (!name) {
        return ERROR_INVALID_NAME;
    }
    BurnedContent plain;
    plain.content.mark = kContentMark;
    plain.content.version = kContentVersion;
    plain.content.lastTypedUnlock = clock_->Now();
    std::memcpy(plain.content.password, password.bytes, sizeof plain.content.password);
    StoreSecretBytes secret;
    if (const DWORD error = ReadStoreSecret(*location_.rights, location_.secret, true, secret);
        error != ERROR_SUCCESS) {
        return error;
    }
    const Entropy entropy(secret, identityKey);
    std::vector<BYTE> sealed;
    if (const DWORD error = Seal(&plain.content, sizeof plain.content, entropy.data(), entropy.size(), sealed);
        error != ERROR_SUCCESS) {
        return error;
    }
    base::UniqueRegistryKey key;
    if (const DWORD error = OpenKey(location_, KEY_SET_VALUE, true, key); error != ERROR_SUCCESS) {
        return error;
    }
    return static_cast<DWORD>(::RegSetValueExW(key.get(), name->c_str(), 0, REG_BINARY, sealed.data(),
                                               static_cast<DWORD>(sealed.size())));
}

SealedCopy TrustedPasswords::Load(std::string_view identityKey, PasswordField& password) const {
    password.Clear();
    SealedCopy copy;
    const std::optional<std::wstring> name = SealedValueName(identityKey);
    if (!name) {
        return copy;
    }
    base::UniqueRegistryKey key;
    if (const DWORD opened = OpenKey(location_, KEY_QUERY_VALUE, false, key); opened != ERROR_SUCCESS) {
        // A store this process may not read (a non-elevated program's) holds no copy it can use.
        if (opened != ERROR_FILE_NOT_FOUND) {
            copy.state = SealedCopy::State::Unreadable;
            copy.error = opened;
        }
        return copy;
    }
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(key.get(), name->c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return copy;
    }
    copy.state = SealedCopy::State::Unreadable;
    // A sealed copy of 48 bytes is a few hundred bytes; anything far larger is nothing of ours.
    constexpr DWORD kMaxSealedBytes = 16 * 1024;
    if (status != ERROR_SUCCESS || type != REG_BINARY || size == 0 || size > kMaxSealedBytes) {
        copy.error = status != ERROR_SUCCESS ? static_cast<DWORD>(status) : ERROR_INVALID_DATA;
        return copy;
    }
    std::vector<BYTE> sealed(size);
    status = ::RegQueryValueExW(key.get(), name->c_str(), nullptr, &type, sealed.data(), &size);
    if (status != ERROR_SUCCESS) {
        copy.error = static_cast<DWORD>(status);
        return copy;
    }
    sealed.resize(size);
    StoreSecretBytes secret;
    if (const DWORD error = ReadStoreSecret(*location_.rights, location_.secret, false, secret);
        error != ERROR_SUCCESS) {
        copy.error = error;
        return copy;
    }
    const Entropy entropy(secret, identityKey);
    BurnedContent plain;
    if (const DWORD error = Unseal(sealed, entropy.data(), entropy.size(), &plain.content, sizeof plain.content);
        error != ERROR_SUCCESS) {
        copy.error = error;
        return copy;
    }
    // The password field must end within its 32 bytes, as the SDK reads it.
    if (plain.content.mark != kContentMark || plain.content.version != kContentVersion ||
        plain.content.password[sizeof plain.content.password - 1] != '\0' || plain.content.password[0] == '\0') {
        copy.error = ERROR_INVALID_DATA;
        return copy;
    }
    std::memcpy(password.bytes, plain.content.password, sizeof password.bytes);
    copy.state = SealedCopy::State::Opened;
    copy.lastTypedUnlock = plain.content.lastTypedUnlock;
    return copy;
}

bool TrustedPasswords::TypedUnlockDue(const SealedCopy& copy) const {
    return copy.state == SealedCopy::State::Opened && trust::TypedUnlockDue(copy.lastTypedUnlock, clock_->Now());
}

DWORD TrustedPasswords::Forget(std::string_view identityKey) const {
    const std::optional<std::wstring> name = SealedValueName(identityKey);
    if (!name) {
        return ERROR_SUCCESS;  // no key of ours: no copy can exist under it
    }
    base::UniqueRegistryKey key;
    const DWORD opened = OpenKey(location_, KEY_SET_VALUE, false, key);
    if (opened == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (opened != ERROR_SUCCESS) {
        return opened;
    }
    const LSTATUS status = ::RegDeleteValueW(key.get(), name->c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

namespace {

// The mark of a drive its owner locked on this computer, beside its copy.
std::optional<std::wstring> LockedHereName(std::string_view identityKey) {
    std::optional<std::wstring> name = SealedValueName(identityKey);
    if (name) {
        *name += L".locked";
    }
    return name;
}

}  // namespace

DWORD TrustedPasswords::MarkLockedHere(std::string_view identityKey, bool locked) const {
    const std::optional<std::wstring> name = LockedHereName(identityKey);
    if (!name) {
        return ERROR_INVALID_NAME;
    }
    base::UniqueRegistryKey key;
    const DWORD opened = OpenKey(location_, KEY_SET_VALUE, locked, key);
    if (!locked && opened == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (opened != ERROR_SUCCESS) {
        return opened;
    }
    if (!locked) {
        const LSTATUS status = ::RegDeleteValueW(key.get(), name->c_str());
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
    }
    const DWORD one = 1;
    return static_cast<DWORD>(
        ::RegSetValueExW(key.get(), name->c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one));
}

bool TrustedPasswords::IsLockedHere(std::string_view identityKey) const {
    const std::optional<std::wstring> name = LockedHereName(identityKey);
    base::UniqueRegistryKey key;
    if (!name || OpenKey(location_, KEY_QUERY_VALUE, false, key) != ERROR_SUCCESS) {
        return false;
    }
    return ::RegQueryValueExW(key.get(), name->c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD TrustedPasswords::List(std::vector<StoredCopy>& copies) const {
    copies.clear();
    base::UniqueRegistryKey key;
    if (const DWORD opened = OpenKey(location_, KEY_QUERY_VALUE, false, key); opened != ERROR_SUCCESS) {
        return opened == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : opened;
    }
    std::vector<std::string> keys;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};  // a value name of ours is "drive-" and 128 digits at most
        DWORD length = 256;
        DWORD type = 0;
        const LSTATUS status = ::RegEnumValueW(key.get(), index, name, &length, nullptr, &type, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status == ERROR_MORE_DATA) {
            continue;  // too long a name: nothing of ours
        }
        if (status != ERROR_SUCCESS) {
            return static_cast<DWORD>(status);
        }
        if (type == REG_BINARY) {
            if (std::optional<std::string> identityKey = IdentityKeyOfValue(std::wstring_view(name, length))) {
                keys.push_back(std::move(*identityKey));
            }
        }
    }
    for (std::string& identityKey : keys) {
        StoredCopy listed;
        PasswordField password;
        const SealedCopy copy = Load(identityKey, password);
        password.Clear();
        if (copy.state == SealedCopy::State::None) {
            continue;  // forgotten meanwhile
        }
        listed.state = copy.state;
        listed.lastTypedUnlock = copy.state == SealedCopy::State::Opened ? copy.lastTypedUnlock : 0;
        listed.lockedHere = IsLockedHere(identityKey);
        listed.identityKey = std::move(identityKey);
        copies.push_back(std::move(listed));
    }
    return ERROR_SUCCESS;
}

DWORD TrustedPasswords::ForgetAll() const {
    // Named by its path below the root, the key goes with everything in it.
    const LSTATUS status = ::RegDeleteTreeW(location_.root, location_.path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

}  // namespace trust
