// The block of a program the service starts for the user at the console: the system's folders,
// the token's profile folders and, from the service's own environment, only what names the
// session's display and language.

#include "common/LaunchEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The block's entries by name, and their order.
struct Block {
    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> names;
};

Block Read(const std::wstring& block) {
    Block read;
    for (std::size_t start = 0; start < block.size() && block[start] != L'\0';) {
        const std::size_t end = block.find(L'\0', start);
        const std::wstring entry = block.substr(start, end - start);
        const std::size_t equals = entry.find(L'=');
        read.values[entry.substr(0, equals)] = entry.substr(equals + 1);
        read.names.push_back(entry.substr(0, equals));
        start = end + 1;
    }
    return read;
}

const ProfileFolders kProfile{L"C:\\users\\owner", L"C:\\ProgramData"};

TEST(ConsoleUserEnvironment, TheSessionsDisplayAndLanguagePassAndNothingElseOfTheService) {
    const Block block = Read(ConsoleUserEnvironmentBlock(
        L"C:\\windows", L"C:\\windows\\system32", kProfile,
        {L"DISPLAY=:5", L"LANG=zh_CN.UTF-8", L"TEMP=C:\\planted", L"PATH=C:\\planted", L"VQPLANTED=1",
         L"windir=C:\\planted", L"LC_ALL"}));
    EXPECT_EQ(block.values.at(L"DISPLAY"), L":5");
    EXPECT_EQ(block.values.at(L"LANG"), L"zh_CN.UTF-8");
    EXPECT_EQ(block.values.at(L"TEMP"), L"C:\\users\\owner\\AppData\\Local\\Temp");
    EXPECT_EQ(block.values.at(L"PATH"), L"C:\\windows\\system32;C:\\windows");
    EXPECT_EQ(block.values.at(L"windir"), L"C:\\windows");
    EXPECT_EQ(block.values.count(L"VQPLANTED"), 0u);
    EXPECT_EQ(block.values.count(L"LC_ALL"), 0u) << "an entry without a value";
    // One entry per name, in the order of names without regard to case.
    EXPECT_EQ(block.names.size(), block.values.size());
    for (std::size_t i = 1; i < block.names.size(); ++i) {
        EXPECT_LT(::_wcsicmp(block.names[i - 1].c_str(), block.names[i].c_str()), 0) << block.names[i];
    }
}

TEST(ConsoleUserEnvironment, AFolderThatIsNoFullPathGivesNoBlock) {
    EXPECT_TRUE(ConsoleUserEnvironmentBlock(L"windows", L"C:\\windows\\system32", kProfile).empty());
    EXPECT_TRUE(ConsoleUserEnvironmentBlock(L"C:\\windows", L"C:\\windows\\system32", {L"", L"C:\\ProgramData"}).empty());
}

}  // namespace
