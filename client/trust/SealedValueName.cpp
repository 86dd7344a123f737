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

namespace {

int HexDigit(wchar_t digit) noexcept {
    if (digit >= L'0' && digit <= L'9') {
        return digit - L'0';
    }
    if (digit >= L'A' && digit <= L'F') {
        return digit - L'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::string> IdentityKeyOfValue(std::wstring_view valueName) {
    constexpr std::wstring_view kPrefix = L"drive-";
    if (valueName.size() <= kPrefix.size() || valueName.substr(0, kPrefix.size()) != kPrefix) {
        return std::nullopt;
    }
    const std::wstring_view digits = valueName.substr(kPrefix.size());
    if (digits.size() % 2 != 0 || digits.size() / 2 > kMaxIdentityKeyBytes) {
        return std::nullopt;
    }
    std::string key;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigit(digits[i]);
        const int low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        key += static_cast<char>(high * 16 + low);
    }
    return key;
}

}  // namespace trust
