/*
 * Builds a registry value name from a drive's key: the two bytes "A1" become "drive-4131", and an
 * unusable key gives nullopt.
 */
#include "client/trust/SealedValueName.h"

#include "base/HexText.h"

namespace trust {

std::optional<std::wstring> SealedValueName(std::string_view identityKey) {
    if (identityKey.empty() || identityKey.size() > kMaxIdentityKeyBytes) {
        return std::nullopt;
    }
    std::wstring name = L"drive-";
    base::AppendHex(name, identityKey);
    return name;
}

}  // namespace trust
