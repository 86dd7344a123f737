#pragma once
// The files the client's set-up may copy into the program folder, and the content it accepts for
// each: the programs, skin and language files built with this client (their SHA-256 recorded at
// build time), the client itself (its own digest), and the bridge library (a list of accepted
// digests, since that library is not built here). Nothing else is ever copied.

#include <cstdint>
#include <string>
#include <vector>

struct SetupFileRule {
    std::wstring name;                    // relative to the program folder, e.g. L"skin\\res.xml"
    std::vector<std::string> digestsHex;  // accepted SHA-256s, lower-case hexadecimal
    bool selfDigested = false;            // the digest excludes the file's own slot (the client)
};

struct SetupCatalog {
    std::vector<SetupFileRule> files;

    [[nodiscard]] const SetupFileRule* Find(const std::wstring& name) const;
    // Whether `bytes` is accepted content for `rule`. `bytes` is left as it was.
    [[nodiscard]] static bool Accepts(const SetupFileRule& rule, std::vector<std::uint8_t>& bytes);
};

// The catalog of this build.
[[nodiscard]] const SetupCatalog& BuiltSetupCatalog();

inline constexpr const wchar_t* kClientFileName = L"VelquoraSSD.exe";
inline constexpr const wchar_t* kServerFileName = L"VelquoraSSDServer.exe";
inline constexpr const wchar_t* kBridgeLibraryFileName = L"JMUsbDll.dll";
