// Install secures the program folder before it registers the server there, and refuses any other
// folder without touching it; a folder that cannot be secured is reported with its error.

#include "service/ServiceHost.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <string>
#include <vector>

namespace {

class RecordingWriter final : public program_folder::FolderSecurityWriter {
public:
    std::vector<std::wstring> folders;
    std::vector<std::wstring> sddl;
    DWORD answer = ERROR_SUCCESS;

    DWORD Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) override {
        Record(folder, descriptor);
        return answer;
    }

private:
    void Record(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) {
        folders.push_back(folder);
        wchar_t* text = nullptr;
        if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
                descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
                nullptr)) {
            sddl.emplace_back(text);
            ::LocalFree(text);
        }
    }
};

TEST(InstallFolder, OnlyTheProgramFolderIsSecuredAndAnyOtherIsRefused) {
    struct Case {
        const char* name;
        const wchar_t* programPath;
        DWORD writerAnswer;
        std::vector<std::wstring> expectedFolders;
        DWORD expectedError;
    };
    const Case cases[] = {
        {"fixed folder", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", ERROR_SUCCESS,
         {L"C:\\ProgramData\\Halvenmoor", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD"}, ERROR_SUCCESS},
        {"fixed folder, other case", L"c:\\programdata\\halvenmoor\\velquorassd\\VelquoraSSDServer.exe",
         ERROR_SUCCESS, {L"C:\\ProgramData\\Halvenmoor", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD"},
         ERROR_SUCCESS},
        {"fixed folder that cannot be secured", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe",
         ERROR_ACCESS_DENIED, {L"C:\\ProgramData\\Halvenmoor"}, ERROR_ACCESS_DENIED},
        {"another folder", L"D:\\Program Files\\Velquora\\VelquoraSSDServer.exe", ERROR_SUCCESS, {},
         ERROR_BAD_PATHNAME},
        {"a folder named like the program folder", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD2\\VelquoraSSDServer.exe",
         ERROR_SUCCESS, {}, ERROR_BAD_PATHNAME},
        {"a folder inside the program folder", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\x\\VelquoraSSDServer.exe",
         ERROR_SUCCESS, {}, ERROR_BAD_PATHNAME},
        {"a removable drive", L"E:\\windows\\VelquoraSSDServer.exe", ERROR_SUCCESS, {}, ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWriter writer;
        writer.answer = c.writerAnswer;
        const program_folder::FolderStatus status = SecureRegisteredFolder(c.programPath, writer);
        EXPECT_EQ(status.error, c.expectedError);
        EXPECT_EQ(writer.folders, c.expectedFolders);
        for (const std::wstring& text : writer.sddl) {
            EXPECT_EQ(text, program_folder::kFolderSddl);
        }
    }
}

}  // namespace
