// The program folder lies under the ProgramData folder the system names, wherever that is; the
// shell's answer is given through the query the programs take it from.

#include "TestText.h"
#include "common/ProgramFolder.h"
#include "common/SystemProgramData.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

using testsupport::Narrow;

// What the stand-in shell answers next, and what it was asked.
HRESULT answerResult = S_OK;
const wchar_t* answerPath = nullptr;
GUID askedFolder{};
int asked = 0;

HRESULT WINAPI StandInKnownFolder(REFKNOWNFOLDERID folder, DWORD, HANDLE, PWSTR* path) {
    askedFolder = folder;
    ++asked;
    *path = nullptr;
    if (answerPath != nullptr) {
        // Handed over as the shell does, to be freed by the caller whatever the result.
        const std::size_t bytes = (std::wcslen(answerPath) + 1) * sizeof(wchar_t);
        *path = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
        std::memcpy(*path, answerPath, bytes);
    }
    return answerResult;
}

TEST(SystemProgramData, IsTheFolderTheSystemNamesAsAFullPathOnADriveLetter) {
    struct Case {
        HRESULT result;
        const wchar_t* answer;
        const wchar_t* folder;  // what the programs take
    };
    const Case cases[] = {
        {S_OK, L"C:\\ProgramData", L"C:\\ProgramData"},
        {S_OK, L"D:\\ProgramData", L"D:\\ProgramData"},
        {S_OK, L"E:\\Shared\\Data\\", L"E:\\Shared\\Data"},
        {E_FAIL, nullptr, L""},
        {E_FAIL, L"C:\\ProgramData", L""},
        {S_OK, nullptr, L""},
        {S_OK, L"", L""},
        {S_OK, L"ProgramData", L""},
        {S_OK, L"\\\\server\\share\\ProgramData", L""},
        {S_OK, L"\\\\?\\C:\\ProgramData", L""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(Narrow(item.answer != nullptr ? item.answer : L"<none>"));
        answerResult = item.result;
        answerPath = item.answer;
        asked = 0;
        EXPECT_EQ(Narrow(program_folder::SystemProgramData(&StandInKnownFolder)), Narrow(item.folder));
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(::IsEqualGUID(askedFolder, FOLDERID_ProgramData));
    }
}

TEST(SystemProgramData, TheProgramFolderLiesBelowIt) {
    EXPECT_EQ(Narrow(program_folder::ProgramFolderUnder(L"D:\\ProgramData")), "D:\\ProgramData\\Halvenmoor\\VelquoraSSD");
    EXPECT_EQ(Narrow(program_folder::ProgramFolderUnder(L"E:\\Shared\\Data")), "E:\\Shared\\Data\\Halvenmoor\\VelquoraSSD");
    EXPECT_EQ(program_folder::ProgramFolderUnder(L""), L"") << "no ProgramData, no program folder";

    // The programs' own: the one the shell names here.
    const std::wstring system = program_folder::SystemProgramData();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(program_folder::ProgramDataFolder(), system);
    EXPECT_EQ(program_folder::ProgramFolder(), program_folder::ProgramFolderUnder(system));
    EXPECT_TRUE(program_folder::IsInProgramFolder(program_folder::ProgramFolder() + L"\\VelquoraSSD.exe"));
}

TEST(SystemProgramData, TheNarrowFormIsExactOrNone) {
    EXPECT_EQ(program_folder::AnsiPath(L"D:\\ProgramData\\Halvenmoor\\VelquoraSSD"),
              "D:\\ProgramData\\Halvenmoor\\VelquoraSSD");
    EXPECT_EQ(program_folder::AnsiPath(L""), "");
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the last cases are written for code page 1252";
    }
    // A character the code page has no form for, and one it would only approximate.
    EXPECT_EQ(program_folder::AnsiPath(L"D:\\\x6570\x636E"), "");
    EXPECT_EQ(program_folder::AnsiPath(L"D:\\Data\x0100"), "") << "best fit would name another folder";
}

}  // namespace
