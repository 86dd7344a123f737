// The organisation's policies: what the reader makes of each kind of value under the real policy
// key, and the shipped administrative templates held to the code's table.

#include "OrganisationPolicyValues.h"
#include "TestFolders.h"
#include "common/OrganisationPolicies.h"
#include "duilib/Core/UIXml.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Holds the policy reader and the shipped templates to kPolicyDefinitions. The reader tests put
// registry values in place through OrganisationPolicyValues, call ReadOrganisationPolicies and
// look at the optional field that each definition's member pointer selects. The template tests
// load the .admx and one .adml per language with DuiLib's XML loader and compare names, keys,
// numbers and string references with the table. Because the loops take their policies from the
// table, an entry added there must also appear in the templates and in each language's strings.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Copies the number as it lies in memory, which is the layout of REG_DWORD data: Dword(1) gives
// the bytes 1, 0, 0, 0.
std::vector<BYTE> Dword(DWORD value) {
    return std::vector<BYTE>(reinterpret_cast<const BYTE*>(&value), reinterpret_cast<const BYTE*>(&value) + sizeof value);
}

// One value as an administrator (or a mistake) may leave it, and what it means.
struct ValueCase {
    const char* name;
    DWORD type;
    // The raw data, whose length need not fit the type: one row gives REG_DWORD no bytes at all.
    std::vector<BYTE> bytes;
    // What the reader must return; nullopt means the value counts as not set.
    std::optional<bool> read;
};

// Only a REG_DWORD holding 0 or 1 counts. The binary row carries the very bytes of Dword(1), and
// the text row is four bytes long too, so a reader that looked at the size or the bytes but not at
// the type would fail here.
const ValueCase kValueCases[] = {
    {"enabled", REG_DWORD, Dword(1), true},
    {"disabled", REG_DWORD, Dword(0), false},
    {"a number other than 0 and 1", REG_DWORD, Dword(2), std::nullopt},
    {"all bits set", REG_DWORD, Dword(0xFFFFFFFF), std::nullopt},
    {"a text", REG_SZ, {'1', 0, 0, 0}, std::nullopt},
    {"a 64-bit number", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
    {"four bytes of binary", REG_BINARY, {1, 0, 0, 0}, std::nullopt},
    {"a big-endian number", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, std::nullopt},
    {"an empty number", REG_DWORD, {}, std::nullopt},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValueCase. Failures then show the case's name.
void PrintTo(const ValueCase& value, std::ostream* out) { *out << value.name; }

class PolicyReaderTest : public ::testing::TestWithParam<ValueCase> {
protected:
    testsupport::OrganisationPolicyValues values_;
};

// Each policy of the table is read from its own value, and from nothing else.
TEST_P(PolicyReaderTest, EachPolicyReadsItsOwnValue) {
    const ValueCase& value = GetParam();
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        // Without clearing, the value of the previous round would still be set and would show up
        // in a field expected to be empty.
        ASSERT_TRUE(values_.Clear());
        ASSERT_TRUE(values_.SetRaw(definition.valueName, value.type, value.bytes));
        const OrganisationPolicies read = ReadOrganisationPolicies();
        for (const PolicyDefinition& other : kPolicyDefinitions) {
            // Comparing member pointers picks out the one field that may hold a value. For the
            // "enabled" row that field must be true and the others nullopt.
            EXPECT_EQ(read.*other.field, other.field == definition.field ? value.read : std::nullopt)
                << Narrow(definition.valueName) << " set, " << Narrow(other.valueName) << " read";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Values, PolicyReaderTest, ::testing::ValuesIn(kValueCases));

TEST(PolicyReader, NoKeyAndAnEmptyKeySetNothing) {
    testsupport::OrganisationPolicyValues values;
    const OrganisationPolicies none = ReadOrganisationPolicies();
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        EXPECT_FALSE((none.*definition.field).has_value()) << Narrow(definition.valueName);
    }
    // An unset policy restricts nothing: the field is nullopt, yet the accessor answers true.
    EXPECT_TRUE(none.TrustedUnlockAllowed());
    EXPECT_TRUE(none.ResetAllowed());
    // Now the key exists but holds only a name the table does not know, which must read the same
    // as no policy at all.
    ASSERT_TRUE(values.Set(L"SomethingElse", 0));
    const OrganisationPolicies other = ReadOrganisationPolicies();
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        EXPECT_FALSE((other.*definition.field).has_value()) << Narrow(definition.valueName);
    }
}

TEST(PolicyReader, SeveralPoliciesAtOnce) {
    testsupport::OrganisationPolicyValues values;
    // Names and fields are spelled out here instead of coming from the table. As
    // LockWhenComputerLocks alone is 1, a table that paired it with one of the other three fields
    // would be noticed.
    ASSERT_TRUE(values.Set(L"AllowTrustedComputerUnlock", 0));
    ASSERT_TRUE(values.Set(L"LockWhenComputerLocks", 1));
    ASSERT_TRUE(values.Set(L"AllowForcedLock", 0));
    ASSERT_TRUE(values.Set(L"AllowReset", 0));
    const OrganisationPolicies read = ReadOrganisationPolicies();
    // An empty optional is not equal to false, so these lines also demand that the value was
    // found.
    EXPECT_EQ(read.trustedUnlockAllowed, false);
    EXPECT_EQ(read.lockWithComputer, true);
    EXPECT_EQ(read.forcedLockAllowed, false);
    EXPECT_EQ(read.resetAllowed, false);
    EXPECT_FALSE(read.TrustedUnlockAllowed());
    EXPECT_FALSE(read.ResetAllowed());
}

// The table's names are distinct, so that no two policies share a value.
TEST(PolicyTable, NamesAreDistinct) {
    std::set<std::wstring> names;
    std::set<std::wstring> valueNames;
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        // insert returns false in second when the name is already in the set, so the message names
        // the repeated one.
        EXPECT_TRUE(names.insert(definition.name).second) << Narrow(definition.name);
        EXPECT_TRUE(valueNames.insert(definition.valueName).second) << Narrow(definition.valueName);
    }
}

// ---- The administrative templates -----------------------------------------------------------------

// The client's seven languages, as Group Policy names their folders.
const wchar_t* const kTemplateLanguages[] = {L"en-US", L"zh-CN", L"ja-JP", L"de-DE", L"fr-FR", L"es-ES", L"it-IT"};

// The templates are looked for beside the test program, so the build must put the policies folder
// there.
std::wstring TemplateFolder() { return testsupport::ProgramFolderWithSlash() + L"policies\\"; }

// Returns a value, so it cannot use ASSERT_TRUE, which needs a void function. After a failed load
// the test goes on with whatever the root holds.
DuiLib::XmlElement LoadTemplate(const std::wstring& path) {
    DuiLib::XmlElement root;
    std::wstring error;
    EXPECT_TRUE(DuiLib::LoadXmlFile(path.c_str(), root, error)) << Narrow(path) << ": " << Narrow(error);
    return root;
}

// Finds the first direct child of that name, or null. The pointer leads into the element, which
// must therefore outlive it.
const DuiLib::XmlElement* Child(const DuiLib::XmlElement& element, const wchar_t* name) {
    for (const DuiLib::XmlElement& child : element.children) {
        if (child.name == name) {
            return &child;
        }
    }
    return nullptr;
}

// Takes null so that lookups can be chained. A missing element, a missing attribute and an empty
// one all give the same empty text.
std::wstring AttributeOf(const DuiLib::XmlElement* element, const wchar_t* name) {
    const wchar_t* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? value : L"";
}

// The decimal an <enabledValue> or <disabledValue> writes, or empty.
std::wstring DecimalOf(const DuiLib::XmlElement& policy, const wchar_t* which) {
    const DuiLib::XmlElement* value = Child(policy, which);
    return AttributeOf(value != nullptr ? Child(*value, L"decimal") : nullptr, L"value");
}

// Every "$(string.ID)" the element and its children name.
void CollectStringReferences(const DuiLib::XmlElement& element, std::set<std::wstring>& ids) {
    for (const auto& [name, value] : element.attributes) {
        constexpr std::wstring_view kOpen = L"$(string.";
        // The prefix test comes first and fails for an empty value, so back() is not called on
        // one. The bare prefix ends in a dot, so the length computed below cannot go under zero.
        if (value.rfind(kOpen, 0) == 0 && value.back() == L')') {
            // For "$(string.AllowReset)" the length is 20 and the prefix 9, so 20 - 9 - 1 = 10
            // characters remain: AllowReset.
            ids.insert(value.substr(kOpen.size(), value.size() - kOpen.size() - 1));
        }
    }
    for (const DuiLib::XmlElement& child : element.children) {
        CollectStringReferences(child, ids);
    }
}

// A policy as the .admx writes it. The numbers stay text, so "01" would not pass for "1".
struct TemplatePolicy {
    std::wstring key;
    std::wstring valueName;
    std::wstring machineClass;
    std::wstring enabled;
    std::wstring disabled;
};

TEST(PolicyTemplates, TheAdmxHoldsExactlyTheTablesPolicies) {
    const DuiLib::XmlElement admx = LoadTemplate(TemplateFolder() + L"VelquoraSSD.admx");
    ASSERT_EQ(admx.name, L"policyDefinitions");
    const DuiLib::XmlElement* policies = Child(admx, L"policies");
    ASSERT_NE(policies, nullptr);
    std::map<std::wstring, TemplatePolicy> found;
    for (const DuiLib::XmlElement& policy : policies->children) {
        ASSERT_EQ(policy.name, L"policy");
        const std::wstring name = AttributeOf(&policy, L"name");
        EXPECT_TRUE(found.emplace(name, TemplatePolicy{AttributeOf(&policy, L"key"), AttributeOf(&policy, L"valueName"),
                                                       AttributeOf(&policy, L"class"), DecimalOf(policy, L"enabledValue"),
                                                       DecimalOf(policy, L"disabledValue")})
                        .second)
            << Narrow(name) << " twice";
    }
    // Equal counts, together with every table name being found below, mean that the template has
    // no policy beyond the table's. This relies on the table's names being distinct.
    ASSERT_EQ(found.size(), std::size(kPolicyDefinitions));
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        const auto policy = found.find(definition.name);
        ASSERT_NE(policy, found.end()) << Narrow(definition.name) << " is not in the template";
        EXPECT_EQ(policy->second.key, kPolicyKeyPath) << Narrow(definition.name);
        EXPECT_EQ(policy->second.valueName, definition.valueName) << Narrow(definition.name);
        // Computer policies only: the programs read HKLM.
        EXPECT_EQ(policy->second.machineClass, L"Machine") << Narrow(definition.name);
        // These are the two numbers the reader accepts, so what the policy editor writes is
        // understood.
        switch (definition.kind) {
            case PolicyValueKind::Boolean:
                EXPECT_EQ(policy->second.enabled, L"1") << Narrow(definition.name);
                EXPECT_EQ(policy->second.disabled, L"0") << Narrow(definition.name);
                break;
        }
    }
}

// Each language's .adml gives a text to every string the .admx names, and nothing else.
TEST(PolicyTemplates, EveryLanguageNamesEveryString) {
    const DuiLib::XmlElement admx = LoadTemplate(TemplateFolder() + L"VelquoraSSD.admx");
    std::set<std::wstring> referenced;
    CollectStringReferences(admx, referenced);
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        // A policy's display name uses the policy's own name as its string ID, and the translation
        // check below relies on that.
        EXPECT_EQ(referenced.count(definition.name), 1u) << Narrow(definition.name) << " has no display name";
    }
    std::map<std::wstring, std::wstring> english;
    for (const wchar_t* language : kTemplateLanguages) {
        const DuiLib::XmlElement adml = LoadTemplate(TemplateFolder() + language + L"\\VelquoraSSD.adml");
        ASSERT_EQ(adml.name, L"policyDefinitionResources") << Narrow(language);
        const DuiLib::XmlElement* resources = Child(adml, L"resources");
        const DuiLib::XmlElement* table = resources != nullptr ? Child(*resources, L"stringTable") : nullptr;
        ASSERT_NE(table, nullptr) << Narrow(language);
        std::map<std::wstring, std::wstring> strings;
        for (const DuiLib::XmlElement& string : table->children) {
            EXPECT_FALSE(string.text.empty()) << Narrow(language) << " " << Narrow(AttributeOf(&string, L"id"));
            EXPECT_TRUE(strings.emplace(AttributeOf(&string, L"id"), string.text).second) << Narrow(language);
        }
        std::set<std::wstring> ids;
        for (const auto& [id, text] : strings) {
            ids.insert(id);
        }
        // Comparing the whole sets reports both a string without a text and a text that nothing
        // refers to.
        EXPECT_EQ(ids, referenced) << Narrow(language);
        // The first round supplies the English texts, so en-US must stay first in
        // kTemplateLanguages.
        if (english.empty()) {
            english = strings;
            continue;
        }
        // Translated: each policy's display name differs from the English one.
        for (const PolicyDefinition& definition : kPolicyDefinitions) {
            // operator[] yields an empty text for a missing ID, which would differ from the
            // English one and pass here; the set comparison above is what reports that.
            EXPECT_NE(strings[definition.name], english[definition.name]) << Narrow(language) << " "
                                                                          << Narrow(definition.name);
        }
    }
}

}  // namespace
