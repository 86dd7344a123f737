#include "common/TrustedPasswordsLocation.h"

namespace trust {

LSTATUS DeleteProductKey(HKEY root) noexcept {
    const LSTATUS status = ::RegDeleteTreeW(root, kProductKeyPath);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return status;
    }
    // Fails (and is meant to) while another product of the vendor keeps keys there.
    (void)::RegDeleteKeyW(root, kVendorKeyPath);
    return ERROR_SUCCESS;
}

LSTATUS DeleteStoreSecrets() noexcept {
    const LSTATUS status = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kStoreSecretsKeyPath);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return status;
    }
    // Each fails (and is meant to) while something else is kept there.
    (void)::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Halvenmoor\\VelquoraSSD");
    (void)::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Halvenmoor");
    return ERROR_SUCCESS;
}

}  // namespace trust
