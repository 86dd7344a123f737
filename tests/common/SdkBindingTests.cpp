/*
 * Feeds the entry lookup a source that answers null for chosen names, then checks the number
 * ResolveEntries returns: the first group with a missing entry, or 0 when nothing required is
 * missing. The parameterized cases hide one name each, for groups 1 to 10. The plain tests cover
 * optional entries, two missing names in one run, and BindSdk publishing nothing after a failure.
 * Found entries hold a placeholder address, so the tests compare them with null and must not call
 * them.
 */
#include "common/SdkBinding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Resolves every name to a dummy address except the ones it is told to hide.
class FakeSource final : public sdk::LibrarySource {
public:
    explicit FakeSource(std::set<std::string> hidden) : hidden_(std::move(hidden)) {}
    HMODULE Load() override { return ::LoadLibraryW(L"kernel32.dll"); }
    FARPROC Resolve(HMODULE, const char* name) override {
        if (hidden_.count(name) != 0) {
            return nullptr;
        }
        return reinterpret_cast<FARPROC>(&::GetTickCount);
    }

private:
    std::set<std::string> hidden_;
};

struct GroupCase {
    const char* missing;
    int expectedGroup;
};

class MissingEntryTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(MissingEntryTest, FailsAtTheGroupOfTheMissingEntry) {
    // The null module passed below does no harm here, because FakeSource::Resolve ignores its
    // module argument.
    FakeSource source({GetParam().missing});
    sdk::EntryTable table;
    EXPECT_EQ(sdk::ResolveEntries(source, nullptr, table), GetParam().expectedGroup);
}

INSTANTIATE_TEST_SUITE_P(EveryGroup, MissingEntryTest,
                         ::testing::Values(GroupCase{"GetUsbIdList", 1}, GroupCase{"JMChipRstEx", 2},
                                           GroupCase{"JMGetDiskLetterEx", 3}, GroupCase{"AP_ChangePwd", 4},
                                           GroupCase{"AP_ReceiveFingerprint", 5}, GroupCase{"AP_GetDiskSize", 6},
                                           GroupCase{"AP_DiskPartition", 7}, GroupCase{"AP_CheckArea", 8},
                                           GroupCase{"AP_GetProductInfo", 9},
                                           GroupCase{"AP_FingerPrintPowerControl", 10}));

TEST(SdkBinding, OptionalEntriesMayBeMissing) {
    FakeSource source({"GetSDKVer", "AP_EraseDisk"});
    sdk::EntryTable table;
    EXPECT_EQ(sdk::ResolveEntries(source, nullptr, table), 0);
    EXPECT_EQ(table.GetSDKVer.get(), nullptr);
    EXPECT_EQ(table.AP_EraseDisk.get(), nullptr);
}

TEST(SdkBinding, TheFirstFailingGroupIsReported) {
    // AP_CheckArea alone gives 8 in the cases above and JMGetUsbId belongs to group 3, so the
    // expected 3 shows that the lower group decides.
    FakeSource source({"AP_CheckArea", "JMGetUsbId"});
    sdk::EntryTable table;
    EXPECT_EQ(sdk::ResolveEntries(source, nullptr, table), 3);
}

TEST(SdkBinding, AFailedBindingPublishesNoTable) {
    FakeSource source({"AP_Login"});
    HMODULE module = sdk::BindSdk(source);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(sdk::BoundEntries(), nullptr);
}

}  // namespace
