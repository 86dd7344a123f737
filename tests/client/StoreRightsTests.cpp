// The store of drives trusted on this computer as the account's non-elevated programs meet it.
// Wine keeps no rights of registry keys, so the rights the store gives its keys are recorded
// through its KeyRights seam, and a non-elevated stand-in (the test's own token with the
// Administrators group for denial only, as UAC filters an administrator's token) is held to them
// with the system's own access check. A key the store gave no rights to has the hive's defaults,
// which grant the account itself full control.

#include "TestSupport.h"
#include "client/operations/AutoLockSettings.h"
#include "client/trust/DataProtection.h"
#include "client/trust/SealedValueName.h"
#include "client/trust/StoreKeyRights.h"
#include "client/trust/TrustedPasswords.h"
#include "common/PasswordField.h"
#include "common/TrustedPasswordsLocation.h"

#include "base/SecurityDescriptor.h"
#include "base/Win32Handles.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace store_rights {

using trust::SealedCopy;
using trust::TrustedPasswords;

constexpr const wchar_t* kTestStorePath = L"Software\\Classes\\Local Settings\\Software\\Halvenmoor\\StoreRightsTest";
constexpr const wchar_t* kTestSecretsPath = L"Software\\Halvenmoor\\StoreRightsTestSecrets";

// The account's token as a non-elevated program of it holds it: the Administrators for denial
// only. An impersonation token, as the access check wants.
base::UniqueHandle NonElevatedToken() {
    base::UniqueHandle own;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, own.put())) {
        return {};
    }
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof administrators;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) {
        return {};
    }
    SID_AND_ATTRIBUTES denyOnly{administrators, 0};
    base::UniqueHandle restricted;
    if (!::CreateRestrictedToken(own.get(), 0, 1, &denyOnly, 0, nullptr, 0, nullptr, restricted.put())) {
        return {};
    }
    base::UniqueHandle impersonation;
    if (!::DuplicateToken(restricted.get(), SecurityImpersonation, impersonation.put())) {
        return {};
    }
    return impersonation;
}

base::UniqueHandle ElevatedToken() {
    base::UniqueHandle own;
    base::UniqueHandle impersonation;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, own.put())) {
        (void)::DuplicateToken(own.get(), SecurityImpersonation, impersonation.put());
    }
    return impersonation;
}

// Whether `token` is granted `access` (key rights) by the descriptor written as `sddl`.
bool Granted(const std::wstring& sddl, HANDLE token, DWORD access) {
    base::UniqueSecurityDescriptor descriptor;
    if (base::DescriptorFromSddl(sddl.c_str(), descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "not a descriptor";
        return false;
    }
    GENERIC_MAPPING mapping{KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
    ::MapGenericMask(&access, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    if (!::AccessCheck(descriptor.get(), token, access, &mapping, &privileges, &privilegesSize, &granted, &status)) {
        ADD_FAILURE() << "access check failed: " << ::GetLastError();
        return false;
    }
    return status != FALSE;
}

constexpr const wchar_t* kHighLabel = L"S:(ML;OICI;NWNRNX;;;HI)";

// Whether the descriptor's label is high and refuses reading, writing and execution from below.
bool HighLabelRefusingAllFromBelow(PSECURITY_DESCRIPTOR descriptor) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL sacl = nullptr;
    if (!::GetSecurityDescriptorSacl(descriptor, &present, &sacl, &defaulted) || !present || sacl == nullptr) {
        return false;
    }
    for (DWORD index = 0; index < sacl->AceCount; ++index) {
        void* ace = nullptr;
        if (::GetAce(sacl, index, &ace) &&
            static_cast<ACE_HEADER*>(ace)->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE) {
            const auto* label = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
            const PSID sid = const_cast<DWORD*>(&label->SidStart);
            const DWORD level = *::GetSidSubAuthority(sid, *::GetSidSubAuthorityCount(sid) - 1);
            constexpr DWORD kAll = SYSTEM_MANDATORY_LABEL_NO_WRITE_UP | SYSTEM_MANDATORY_LABEL_NO_READ_UP |
                                   SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP;
            return level == SECURITY_MANDATORY_HIGH_RID && (label->Mask & kAll) == kAll;
        }
    }
    return false;
}

// The rights the store gave its keys, by path; with a token, opening a key is held to them (or to
// the hive's defaults for a key that was given none), as the system would hold that token.
class RecordedKeyRights final : public trust::KeyRights {
public:
    explicit RecordedKeyRights(std::shared_ptr<std::map<std::wstring, std::wstring>> applied, HANDLE heldTo = nullptr)
        : applied_(std::move(applied)), heldTo_(heldTo) {}

    DWORD Apply(HKEY key, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) override {
        if (heldTo_ != nullptr && !Granted(SddlOf(path), heldTo_, WRITE_DAC | WRITE_OWNER)) {
            return ERROR_ACCESS_DENIED;
        }
        wchar_t* text = nullptr;
        if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
                descriptor, SDDL_REVISION_1,
                OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
            return ::GetLastError();
        }
        (*applied_)[path] = std::wstring(text) + (HighLabelRefusingAllFromBelow(descriptor) ? kHighLabel : L"");
        ::LocalFree(text);
        return system_.Apply(key, path, descriptor);
    }
    DWORD Open(HKEY root, const std::wstring& path, REGSAM access, base::UniqueRegistryKey& key) override {
        if (heldTo_ != nullptr && !Granted(SddlOf(path), heldTo_, access)) {
            return ERROR_ACCESS_DENIED;
        }
        return system_.Open(root, path, access, key);
    }

    [[nodiscard]] std::wstring SddlOf(const std::wstring& path) const {
        const auto found = applied_->find(path);
        if (found != applied_->end()) {
            return found->second;
        }
        // A key nobody gave rights to: the hive's defaults, full control for the account itself.
        return L"O:" + testsupport::OwnAccountSid() + L"D:(A;OICI;KA;;;" + testsupport::OwnAccountSid() + L")(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)";
    }

private:
    std::shared_ptr<std::map<std::wstring, std::wstring>> applied_;
    HANDLE heldTo_;
    trust::SystemKeyRights system_;
};

PasswordField Field(const char* text) {
    PasswordField field;
    EXPECT_TRUE(field.Assign(text));
    return field;
}

std::vector<BYTE> RawValue(const std::wstring& name) {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kTestStorePath, name.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::vector<BYTE> bytes(size);
    if (::RegGetValueW(HKEY_CURRENT_USER, kTestStorePath, name.c_str(), RRF_RT_REG_BINARY, nullptr, bytes.data(),
                       &size) != ERROR_SUCCESS) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

class StoreRightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clean();
        nonElevated_ = NonElevatedToken();
        ASSERT_TRUE(nonElevated_) << ::GetLastError();
    }
    void TearDown() override { Clean(); }
    static void Clean() {
        (void)::RegDeleteTreeW(HKEY_CURRENT_USER, kTestStorePath);
        (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestSecretsPath);
    }

    trust::StoreLocation Location(HANDLE heldTo) const {
        trust::StoreLocation location;
        location.root = HKEY_CURRENT_USER;
        location.path = kTestStorePath;
        location.secret = trust::StoreSecretLocation{HKEY_LOCAL_MACHINE, kTestSecretsPath};
        location.rights = std::make_shared<RecordedKeyRights>(applied_, heldTo);
        return location;
    }

    std::shared_ptr<std::map<std::wstring, std::wstring>> applied_ = std::make_shared<std::map<std::wstring, std::wstring>>();
    base::UniqueHandle nonElevated_;
};

TEST(StoreKeySddlTest, SystemAndAdministratorsOnlyWithAHighLabel) {
    const base::UniqueHandle nonElevated = NonElevatedToken();
    const base::UniqueHandle elevated = ElevatedToken();
    ASSERT_TRUE(nonElevated);
    ASSERT_TRUE(elevated);
    EXPECT_TRUE(Granted(trust::kStoreKeySddl, elevated.get(), KEY_QUERY_VALUE | KEY_SET_VALUE));
    base::UniqueSecurityDescriptor descriptor;
    ASSERT_EQ(base::DescriptorFromSddl(trust::kStoreKeySddl, descriptor), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(HighLabelRefusingAllFromBelow(descriptor.get()));
    for (const DWORD access : {DWORD{KEY_QUERY_VALUE}, DWORD{KEY_SET_VALUE}, DWORD{READ_CONTROL}, DWORD{WRITE_DAC}}) {
        EXPECT_FALSE(Granted(trust::kStoreKeySddl, nonElevated.get(), access)) << access;
    }
    // The label refuses reads, writes and execution from below high integrity.
    EXPECT_NE(std::wstring(trust::kStoreKeySddl).find(kHighLabel), std::wstring::npos);
}

// A copy stored by the elevated client: its key and the secret's key carry the store's rights,
// and the same account's non-elevated program neither opens the copy nor plants one.
TEST_F(StoreRightsTest, NonElevatedStandInNeitherReadsNorPlantsACopy) {
    const TrustedPasswords client(Location(nullptr));
    ASSERT_EQ(client.Store("VQRIGHTS0001", Field("abc123")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(applied_->count(kTestStorePath), 1u) << "the store's key was given rights";
    EXPECT_EQ(applied_->count(kTestSecretsPath), 1u) << "the secret's key was given rights";
    for (const auto& [path, sddl] : *applied_) {
        EXPECT_EQ(sddl, trust::kStoreKeySddl) << testing::PrintToString(std::string(path.begin(), path.end()));
    }

    const TrustedPasswords standIn(Location(nonElevated_.get()));
    PasswordField opened;
    const SealedCopy copy = standIn.Load("VQRIGHTS0001", opened);
    EXPECT_NE(copy.state, SealedCopy::State::Opened);
    EXPECT_EQ(opened.bytes[0], '\0');
    EXPECT_NE(standIn.Store("VQRIGHTS0002", Field("planted9")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(standIn.MarkLockedHere("VQRIGHTS0001", true), static_cast<DWORD>(ERROR_SUCCESS));

    // The elevated client still opens its copy, and nothing was planted.
    ASSERT_EQ(client.Load("VQRIGHTS0001", opened).state, SealedCopy::State::Opened);
    EXPECT_STREQ(opened.bytes, "abc123");
    EXPECT_FALSE(client.IsTrusted("VQRIGHTS0002"));
    EXPECT_FALSE(client.IsLockedHere("VQRIGHTS0001"));
}

// Where a program does get the sealed bytes (a key whose rights were lost, a copy of the hive),
// what it can know of the extra entropy (the purpose and the drive's key, which names the value)
// does not open them: the secret is missing.
TEST_F(StoreRightsTest, SealedBytesDoNotOpenWithThePublicEntropy) {
    const TrustedPasswords client(Location(nullptr));
    ASSERT_EQ(client.Store("VQRIGHTS0003", Field("abc123")), static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<BYTE> sealed = RawValue(*trust::SealedValueName("VQRIGHTS0003"));
    ASSERT_FALSE(sealed.empty());
    const std::string publicEntropy = std::string("VelquoraSSD trusted drive password\n") + "VQRIGHTS0003";
    std::vector<BYTE> plain(16 + sizeof(PasswordField::bytes));
    EXPECT_NE(trust::Unseal(sealed, publicEntropy.data(), publicEntropy.size(), plain.data(), plain.size()),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::search(plain.begin(), plain.end(), "abc123", "abc123" + 6), plain.end());
}

// A key someone made before the client did, with rights of their own, is given the store's rights
// when the client stores into it; the copy then opens only for elevated code.
TEST_F(StoreRightsTest, AKeyMadeBeforeTheClientIsGivenTheStoresRights) {
    HKEY made = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kTestStorePath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made,
                                nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(made);
    const TrustedPasswords standIn(Location(nonElevated_.get()));
    PasswordField opened;
    const TrustedPasswords client(Location(nullptr));
    ASSERT_EQ(client.Store("VQRIGHTS0004", Field("abc123")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ((*applied_)[kTestStorePath], trust::kStoreKeySddl);
    EXPECT_NE(standIn.Load("VQRIGHTS0004", opened).state, SealedCopy::State::Opened);
    EXPECT_EQ(opened.bytes[0], '\0');
}

constexpr const wchar_t* kTestAutoLockPath = L"Software\\Halvenmoor\\StoreRightsTestAutoLock";

// The setting to lock the drives with the computer and the notes of drives that stayed open: the
// elevated client writes them with the store's rights, and the same account's non-elevated
// program can neither turn the lock off nor plant a note.
TEST_F(StoreRightsTest, NonElevatedStandInNeitherTurnsTheAutoLockOffNorPlantsANote) {
    const auto at = [this](HANDLE heldTo) {
        auto_lock::Location location;
        location.settingsPath = std::wstring(kTestAutoLockPath) + L"\\Settings";
        location.stayedOpenPath = std::wstring(kTestAutoLockPath) + L"\\StayedOpen";
        location.lockedPath = std::wstring(kTestAutoLockPath) + L"\\Locked";
        location.rights = std::make_shared<RecordedKeyRights>(applied_, heldTo);
        return auto_lock::AutoLockSettings(location);
    };
    const auto_lock::AutoLockSettings client = at(nullptr);
    EXPECT_FALSE(client.LockWithComputer()) << "off unless turned on";
    ASSERT_EQ(client.SetLockWithComputer(true), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(client.NoteStayedOpen("VQRIGHTS0005"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(client.MarkLockedByComputer("VQRIGHTS0005"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ((*applied_)[client.location().settingsPath], trust::kStoreKeySddl);
    EXPECT_EQ((*applied_)[client.location().stayedOpenPath], trust::kStoreKeySddl);
    EXPECT_EQ((*applied_)[client.location().lockedPath], trust::kStoreKeySddl);

    const auto_lock::AutoLockSettings standIn = at(nonElevated_.get());
    EXPECT_NE(standIn.SetLockWithComputer(false), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(standIn.NoteStayedOpen("VQRIGHTS0006"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(standIn.ForgetStayedOpen("VQRIGHTS0005"), static_cast<DWORD>(ERROR_SUCCESS));
    // Nor may it take away the mark that keeps the sealed copies from a drive locked with the computer.
    EXPECT_NE(standIn.ClearLockedByComputer("VQRIGHTS0005"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(standIn.IsLockedByComputer("VQRIGHTS0005")) << "a mark it may not read still counts";
    EXPECT_TRUE(client.IsLockedByComputer("VQRIGHTS0005"));
    EXPECT_TRUE(client.LockWithComputer());
    EXPECT_TRUE(client.StayedOpen("VQRIGHTS0005"));
    EXPECT_FALSE(client.StayedOpen("VQRIGHTS0006"));
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestAutoLockPath);
}

// What is stored counts as on only when it is exactly the DWORD 1.
TEST(AutoLockSettingTest, AnythingButADwordOfOneIsOff) {
    const std::wstring path = std::wstring(kTestAutoLockPath) + L"\\Values";
    auto_lock::Location location;
    location.settingsPath = path;
    const auto_lock::AutoLockSettings settings(location);
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        bool on;
    };
    const Case cases[] = {
        {"one", REG_DWORD, {1, 0, 0, 0}, true},
        {"zero", REG_DWORD, {0, 0, 0, 0}, false},
        {"two", REG_DWORD, {2, 0, 0, 0}, false},
        {"a string", REG_SZ, {'1', 0, 0, 0}, false},
        {"a quad word of one", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"short", REG_BINARY, {1}, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, path.c_str(), auto_lock::kLockWithComputerValue, c.type,
                                    c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        EXPECT_EQ(settings.LockWithComputer(), c.on) << c.name;
    }
    ASSERT_EQ(settings.SetLockWithComputer(false), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(settings.LockWithComputer());
    ASSERT_EQ(settings.SetLockWithComputer(true), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(settings.LockWithComputer());
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestAutoLockPath);
}

}  // namespace store_rights
