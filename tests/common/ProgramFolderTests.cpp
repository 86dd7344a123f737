// The program folder's rights: the descriptor that is built (as SDDL and as the ACEs it holds),
// the order in which the vendor folder and the program folder are created or secured, and the
// real writer on folders of the test's own. Wine keeps no file descriptors, so what is handed to
// the writer is what is checked, not an access check.

#include "common/ProgramFolder.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace {

using program_folder::FolderSecurityWriter;

std::wstring ToSddl(PSECURITY_DESCRIPTOR descriptor) {
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return L"<error " + std::to_wstring(::GetLastError()) + L">";
    }
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Records every call with the descriptor as SDDL, and answers from a script.
class RecordingWriter final : public FolderSecurityWriter {
public:
    struct Call {
        std::string operation;
        std::wstring folder;
        std::wstring sddl;
    };
    std::vector<Call> calls;
    std::vector<DWORD> createAnswers;  // per Create call, in order; default success
    std::vector<DWORD> applyAnswers;
    PSECURITY_DESCRIPTOR lastDescriptorCopy = nullptr;

    DWORD Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) override {
        calls.push_back({"create", folder, ToSddl(descriptor)});
        Inspect(descriptor);
        return Next(createAnswers, creates_++);
    }
    DWORD Apply(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) override {
        calls.push_back({"apply", folder, ToSddl(descriptor)});
        Inspect(descriptor);
        return Next(applyAnswers, applies_++);
    }

    bool protectedDacl = true;
    bool creatorOwnerSeen = false;
    ACCESS_MASK usersMask = 0;

private:
    static DWORD Next(const std::vector<DWORD>& answers, std::size_t index) {
        return index < answers.size() ? answers[index] : ERROR_SUCCESS;
    }
    void Inspect(PSECURITY_DESCRIPTOR descriptor) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
        protectedDacl = protectedDacl && (control & SE_DACL_PROTECTED) != 0;
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
        ASSERT_TRUE(present && dacl != nullptr);
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            ASSERT_TRUE(::GetAce(dacl, i, &ace));
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            PSID sid = &allowed->SidStart;
            if (::IsWellKnownSid(sid, WinCreatorOwnerSid)) {
                creatorOwnerSeen = true;
            }
            if (::IsWellKnownSid(sid, WinBuiltinUsersSid)) {
                usersMask |= allowed->Mask;
            }
        }
    }
    std::size_t creates_ = 0;
    std::size_t applies_ = 0;
};

TEST(ProgramFolder, TheDescriptorGivesUsersReadAndExecuteOnlyUnderAProtectedDacl) {
    RecordingWriter writer;
    const program_folder::FolderStatus status =
        program_folder::SecureProgramFolder(L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD", writer);
    ASSERT_TRUE(status.ok()) << status.error;
    ASSERT_EQ(writer.calls.size(), 2u);
    for (const RecordingWriter::Call& call : writer.calls) {
        EXPECT_EQ(Narrow(call.sddl), "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
    }
    EXPECT_TRUE(writer.protectedDacl) << "inherited ProgramData entries must not flow in";
    EXPECT_FALSE(writer.creatorOwnerSeen) << "a creator of a file must not own rights over it";
    const ACCESS_MASK writes = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE |
                               FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    EXPECT_EQ(writer.usersMask & writes, 0u) << std::hex << writer.usersMask;
    EXPECT_EQ(writer.usersMask, static_cast<ACCESS_MASK>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
}

TEST(ProgramFolder, CreatesOrSecuresTheParentFirstAndStopsAtTheFirstFailure) {
    const std::wstring parent = L"C:\\ProgramData\\Halvenmoor";
    const std::wstring folder = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD";
    struct Case {
        const char* name;
        std::vector<DWORD> createAnswers;
        std::vector<DWORD> applyAnswers;
        std::vector<std::string> expectedCalls;  // "operation folder" with P(arent) / F(older)
        DWORD expectedError;
        std::wstring expectedFailedFolder;
    };
    const Case cases[] = {
        {"both new", {}, {}, {"create P", "create F"}, ERROR_SUCCESS, L""},
        {"both exist", {ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS}, {}, {"create P", "apply P", "create F", "apply F"},
         ERROR_SUCCESS, L""},
        {"parent exists", {ERROR_ALREADY_EXISTS}, {}, {"create P", "apply P", "create F"}, ERROR_SUCCESS, L""},
        {"parent cannot be created", {ERROR_ACCESS_DENIED}, {}, {"create P"}, ERROR_ACCESS_DENIED, parent},
        {"parent is a link", {ERROR_ALREADY_EXISTS}, {ERROR_REPARSE_ATTRIBUTE_CONFLICT}, {"create P", "apply P"},
         ERROR_REPARSE_ATTRIBUTE_CONFLICT, parent},
        {"folder cannot be secured", {ERROR_SUCCESS, ERROR_ALREADY_EXISTS}, {ERROR_ACCESS_DENIED},
         {"create P", "create F", "apply F"}, ERROR_ACCESS_DENIED, folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWriter writer;
        writer.createAnswers = c.createAnswers;
        writer.applyAnswers = c.applyAnswers;
        const program_folder::FolderStatus status = program_folder::SecureProgramFolder(folder, writer);
        std::vector<std::string> calls;
        for (const RecordingWriter::Call& call : writer.calls) {
            calls.push_back(call.operation + (call.folder == parent ? " P" : call.folder == folder ? " F" : " ?"));
        }
        EXPECT_EQ(calls, c.expectedCalls);
        EXPECT_EQ(status.error, c.expectedError);
        EXPECT_EQ(status.ok(), c.expectedError == ERROR_SUCCESS);
        EXPECT_EQ(Narrow(status.folder), Narrow(c.expectedFailedFolder));
    }
}

TEST(ProgramFolder, TheSystemWriterCreatesBothFoldersAndSecuresThemAgain) {
    wchar_t temp[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    const std::wstring vendor =
        std::wstring(temp, length) + L"velquora-programfolder-" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring folder = vendor + L"\\VelquoraSSD";
    testsupport::DeleteFolderTree(vendor);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "created" : "existing");
        const program_folder::FolderStatus status = program_folder::SecureProgramFolder(folder);
        EXPECT_TRUE(status.ok()) << status.error << " at " << Narrow(status.folder);
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    // A file standing in the folder's place is no folder to secure.
    testsupport::DeleteFolderTree(folder);
    HANDLE file = ::CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
    EXPECT_EQ(program_folder::SecureProgramFolder(folder).error, static_cast<DWORD>(ERROR_DIRECTORY));
    testsupport::DeleteFolderTree(vendor);
}

TEST(ProgramFolder, RecognisesProgramsDirectlyInTheProgramFolder) {
    struct Case {
        const wchar_t* path;
        bool inside;
    };
    const Case cases[] = {
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", true},
        {L"c:\\programdata\\HALVENMOOR\\velquorassd\\VelquoraSSDServer.exe", true},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\sub\\VelquoraSSDServer.exe", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD2\\VelquoraSSDServer.exe", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSDServer.exe", false},
        {L"D:\\build\\bin\\VelquoraSSDServer.exe", false},
        {L"VelquoraSSDServer.exe", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program_folder::IsInProgramFolder(c.path), c.inside) << Narrow(c.path);
    }
}

}  // namespace
