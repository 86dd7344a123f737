// Install registers the server only from the program folder and only while that folder is ours as
// it stands; it checks and never changes the folder it runs from. Owners and rights come through
// a scripted reader: Wine keeps no file descriptors.

#include "ScriptedSecurity.h"
#include "TestFolders.h"
#include "service/ServiceHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const wchar_t* kVendorFolder = L"C:\\ProgramData\\Halvenmoor";
constexpr const wchar_t* kFolder = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD";
constexpr const wchar_t* kServer = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe";

struct Case {
    const char* name;
    const wchar_t* programPath;
    const wchar_t* scriptedPath;  // reported with `sddl` (null: every entry as the system reports it)
    const wchar_t* sddl;
    bool folderExists;
    DWORD expectedError;
};

class InstallFolder : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { testsupport::DeleteFolderTree(kVendorFolder); }
    void TearDown() override { testsupport::DeleteFolderTree(kVendorFolder); }
};

TEST_P(InstallFolder, OnlyTheProgramFolderAsItStandsIsAccepted) {
    const Case& c = GetParam();
    if (c.folderExists) {
        ASSERT_TRUE(::CreateDirectoryW(kVendorFolder, nullptr));
        ASSERT_TRUE(::CreateDirectoryW(kFolder, nullptr));
        HANDLE server = ::CreateFileW(kServer, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        ::CloseHandle(server);
    }
    testsupport::ScriptedSecurityReader reader;
    if (c.scriptedPath != nullptr) {
        reader.Report(c.scriptedPath, c.sddl);
    }
    const program_folder::FolderStatus status = CheckRegisteredFolder(c.programPath, reader);
    EXPECT_EQ(status.error, c.expectedError);
    // Checked, never changed: the folder and the program in it are where they were.
    if (c.folderExists) {
        EXPECT_NE(::GetFileAttributesW(kServer), INVALID_FILE_ATTRIBUTES);
    }
}

const std::wstring kForeignOwner = std::wstring(L"O:") + testsupport::kOtherUserSid + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallFolder,
    ::testing::Values(
        Case{"OursAsItStands", kServer, nullptr, nullptr, true, ERROR_SUCCESS},
        Case{"OursOtherLetterCase", L"c:\\programdata\\halvenmoor\\velquorassd\\VelquoraSSDServer.exe", nullptr,
             nullptr, true, ERROR_SUCCESS},
        Case{"FolderOfAnotherOwner", kServer, kFolder, kForeignOwner.c_str(), true, ERROR_INVALID_OWNER},
        Case{"VendorFolderUsersMayWrite", kServer, kVendorFolder, L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)",
             true, ERROR_INVALID_OWNER},
        Case{"ProgramOfAnotherOwnerInside", kServer, kServer, kForeignOwner.c_str(), true, ERROR_INVALID_OWNER},
        Case{"AnotherFolder", L"D:\\Program Files\\Velquora\\VelquoraSSDServer.exe", nullptr, nullptr, true,
             ERROR_BAD_PATHNAME},
        Case{"FolderNamedLikeTheProgramFolder", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD2\\VelquoraSSDServer.exe",
             nullptr, nullptr, true, ERROR_BAD_PATHNAME},
        Case{"FolderInsideTheProgramFolder", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\x\\VelquoraSSDServer.exe",
             nullptr, nullptr, true, ERROR_BAD_PATHNAME},
        Case{"RemovableDrive", L"E:\\windows\\VelquoraSSDServer.exe", nullptr, nullptr, true, ERROR_BAD_PATHNAME}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
