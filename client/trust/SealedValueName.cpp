#include "client/trust/SealedValueName.h"

namespace trust {

std::optional<std::wstring> SealedValueName(std::string_view identityKey) {
    if (identityKey.empty() || identityKey.size() > kMaxIdentityKeyBytes) {
        return std::nullopt;
    }
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring name = L"drive-";
    for (const char c : identityKey) {
        const auto byte = static_cast<unsigned char>(c);
        name += kDigits[byte >> 4];
        name += kDigits[byte & 0x0F];
    }
    return name;
}

}  // namespace trust
