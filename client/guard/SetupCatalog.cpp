/*
 * Builds the list of files this build accepts and checks names and contents against it. The
 * catalog is put together on first use from the compiled-in digest lists and the digest the
 * program carries, and is handed out as const from then on. Content is checked in one of two ways:
 * a self-digested rule has its hex turned back into bytes and is hashed around its slot, while any
 * other rule compares the hex text of the whole buffer's hash.
 */
#include "client/guard/SetupCatalog.h"

#include "base/FileDigest.h"
#include "client/guard/OwnDigest.h"
#include "client/guard/SetupDigests.h"
#include "common/BridgeDigests.h"

#include <algorithm>
#include <cwctype>

namespace {

// The size test comes first because std::equal takes the length from the left name and would read
// past a shorter right one.
bool SameName(const std::wstring& left, const std::wstring& right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

// Takes exactly 64 lower-case digits; "1f" becomes 1 * 16 + 15 = 31. On false the digest may be
// partly filled, so callers must not use it.
bool ParseDigestHex(const std::string& hex, Sha256Digest& digest) {
    if (hex.size() != digest.size() * 2) {
        return false;
    }
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(hex[i * 2]);
        const int low = HexValue(hex[i * 2 + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

SetupCatalog MakeBuiltCatalog() {
    SetupCatalog catalog;
    // If the carried digest is all zero the rule is still listed, but IsSelfDigestedAs then
    // refuses every file for it.
    catalog.files.push_back({kClientFileName, {DigestHex(OwnDigest())}, true});
    for (const KnownFile& file : kBuiltSetupFiles) {
        catalog.files.push_back({file.name, {file.digestHex}, false});
    }
    // The accepted digests end at a null pointer, which the list must keep. With no digest before
    // it, the rule stays in the catalog and accepts nothing.
    SetupFileRule bridge{kBridgeLibraryFileName, {}, false};
    for (const char* const* digest = kAcceptedBridgeLibraryDigests; *digest != nullptr; ++digest) {
        bridge.digestsHex.emplace_back(*digest);
    }
    catalog.files.push_back(std::move(bridge));
    return catalog;
}

}  // namespace

// The pointer leads into `files`, so it holds only while that vector is neither changed nor
// destroyed.
const SetupFileRule* SetupCatalog::Find(const std::wstring& name) const {
    const auto found = std::find_if(files.begin(), files.end(), [&](const SetupFileRule& rule) {
        return SameName(rule.name, name);
    });
    return found == files.end() ? nullptr : &*found;
}

bool SetupCatalog::Accepts(const SetupFileRule& rule, std::vector<std::uint8_t>& bytes) {
    if (rule.selfDigested) {
        return std::any_of(rule.digestsHex.begin(), rule.digestsHex.end(), [&](const std::string& hex) {
            Sha256Digest expected{};
            return ParseDigestHex(hex, expected) && IsSelfDigestedAs(bytes, expected);
        });
    }
    Sha256Digest digest{};
    if (HashBytes(bytes.data(), bytes.size(), digest) != ERROR_SUCCESS) {
        return false;
    }
    // Compared as text: a catalog digest written in upper case would never match.
    const std::string actual = DigestHex(digest);
    return std::find(rule.digestsHex.begin(), rule.digestsHex.end(), actual) != rule.digestsHex.end();
}

const SetupCatalog& BuiltSetupCatalog() {
    static const SetupCatalog catalog = MakeBuiltCatalog();
    return catalog;
}
