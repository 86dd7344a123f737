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

}  // namespace trust
