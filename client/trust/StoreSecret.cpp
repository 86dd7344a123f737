/*
 * Reads the account's secret from the registry, or makes one when asked. The value is named by the
 * SID of the process's account and must be binary and exactly as long as the secret. A new secret
 * is drawn only if the old one is absent or malformed, and it is handed out only once it has been
 * written.
 */
#include "client/trust/StoreSecret.h"

#include <ntsecapi.h>
#include <sddl.h>

#include <vector>

namespace trust {

namespace {

// The process account's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring AccountSidText() {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        return {};
    }
    base::UniqueHandle token(opened);
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);  // asks for the size only
    if (size == 0) {
        return {};
    }
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    wchar_t* text = nullptr;
    // The SID lies inside the buffer above; the text is a separate allocation, copied before it is
    // freed.
    if (!::ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        return {};
    }
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

DWORD ReadExisting(KeyRights& rights, const StoreSecretLocation& location, const std::wstring& name,
                   StoreSecretBytes& secret) {
    base::UniqueRegistryKey key;
    if (const DWORD error = rights.Open(location.root, location.path, KEY_QUERY_VALUE, key); error != ERROR_SUCCESS) {
        return error;
    }
    DWORD type = 0;
    // Goes in as the room available and comes back as the length of the value.
    DWORD size = sizeof secret.bytes;
    const LSTATUS status =
        ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(secret.bytes), &size);
    if (status != ERROR_SUCCESS) {
        // A value longer than 32 bytes does not fit; it is reported as damaged, like one of 16
        // bytes or of another type, so that the caller may replace it.
        return status == ERROR_MORE_DATA ? ERROR_INVALID_DATA : static_cast<DWORD>(status);
    }
    return type == REG_BINARY && size == sizeof secret.bytes ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

}  // namespace

DWORD ReadStoreSecret(KeyRights& rights, const StoreSecretLocation& location, bool make, StoreSecretBytes& secret) {
    const std::wstring name = AccountSidText();
    if (name.empty()) {
        base::Burn(secret.bytes, sizeof secret.bytes);
        return ERROR_NO_SUCH_USER;
    }
    DWORD error = ReadExisting(rights, location, name, secret);
    if (error == ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    // A value of the wrong type or length may already have been read into the buffer.
    base::Burn(secret.bytes, sizeof secret.bytes);
    // Other errors, such as a denied access, must not lead to a new secret: the existing one may
    // be intact, and overwriting it would leave every copy sealed with it unopenable.
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_DATA;
    if (!make || !missing) {
        return error;
    }
    // A new secret: copies sealed with a former one no longer open, and are replaced as they are
    // stored again.
    if (!::RtlGenRandom(secret.bytes, sizeof secret.bytes)) {
        return ERROR_GEN_FAILURE;
    }
    base::UniqueRegistryKey key;
    error = CreateProtectedKey(rights, location.root, location.path, KEY_SET_VALUE, key);
    if (error == ERROR_SUCCESS) {
        error = static_cast<DWORD>(::RegSetValueExW(key.get(), name.c_str(), 0, REG_BINARY,
                                                    reinterpret_cast<const BYTE*>(secret.bytes),
                                                    sizeof secret.bytes));
    }
    // A secret that was not stored must not be used, since a copy sealed with it could not be
    // opened later.
    if (error != ERROR_SUCCESS) {
        base::Burn(secret.bytes, sizeof secret.bytes);
    }
    return error;
}

}  // namespace trust
