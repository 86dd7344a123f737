// Telling an instance of one of the suite's programs from a squatter of its name: the verdict on
// what a process shows (a table), and what real processes show of themselves.

#include "common/ProgramInstance.h"

#include "TestFolders.h"
#include "TestProcesses.h"
#include "TestSupport.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace {

using program_instance::IsInstance;
using program_instance::ProcessView;

// Checks the rule that tells a program's own process from another that carries its name. A table
// first hands IsInstance made-up views, each an image path and an elevation flag, so it needs no
// process. The fixture then copies one executable into two folders, so that the same name can run
// from two places, and asks ViewProcess, IsInstanceRunning and OpenInstance about the live copies
// by handle, by name and by process id. Those live tests need an elevated run, because the
// children run with the test's own token, and are skipped without one.
constexpr const wchar_t* kProgram = L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe";

// Path and elevation must both fit. Paths are compared as text with letter case ignored, not
// resolved: "VelquoraSSD\\.\\VelquoraSSDServer.exe" leads to the same file and is still refused.
// The empty rows matter because an empty image would otherwise equal an empty program.
TEST(ProgramInstance, OnlyTheProgramsOwnFileRunningElevatedIsAnInstance) {
    const struct {
        const char* name;
        std::wstring image;
        bool elevated;
        std::wstring program;
        bool instance;
    } cases[] = {
        {"the program's file, elevated", kProgram, true, kProgram, true},
        {"spelled in other letter case", L"c:\\programdata\\HALVENMOOR\\velquorassd\\VELQUORASSDSERVER.EXE", true,
         kProgram, true},
        {"the program's file, not elevated", kProgram, false, kProgram, false},
        {"the name from another folder", L"C:\\Users\\someone\\VelquoraSSDServer.exe", true, kProgram, false},
        {"a folder named like the program folder", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD2\\VelquoraSSDServer.exe",
         true, kProgram, false},
        {"a folder inside the program folder", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\x\\VelquoraSSDServer.exe",
         true, kProgram, false},
        {"a longer file name", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe.old", true, kProgram,
         false},
        {"another spelling of the same path", L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\.\\VelquoraSSDServer.exe",
         true, kProgram, false},
        {"an image that could not be read", L"", true, kProgram, false},
        {"no program named", L"", true, L"", false},
        {"no program named, an image read", kProgram, true, L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInstance(ProcessView{c.image, c.elevated}, c.program), c.instance) << c.name;
    }
}

// A long-running program (the stand-in) copied under one name into two folders of the test's own:
// the program's folder and a squatter's.
class ProgramInstanceProcesses : public ::testing::Test {
protected:
    static constexpr const wchar_t* kName = L"instanceprobe.exe";

    void SetUp() override {
        // The skip leaves SetUp with root_ still empty. TearDown runs all the same and takes the
        // empty root_ as the sign that there is nothing to undo.
        if (!testsupport::OwnTokenIsElevated()) {
            GTEST_SKIP() << "not elevated: no process this test starts is an instance";
        }
        // Set before the first assertion, so that TearDown also removes a half-made folder tree.
        root_ = testsupport::TemporaryFolderFor(L"program-instance");
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        ASSERT_TRUE(testsupport::MakeTestFolder(root_ + L"\\program"));
        ASSERT_TRUE(testsupport::MakeTestFolder(root_ + L"\\squatter"));
        const std::wstring standIn = testsupport::ProgramFolderWithSlash() + L"standin.exe";
        ASSERT_TRUE(::CopyFileW(standIn.c_str(), Program().c_str(), FALSE));
        ASSERT_TRUE(::CopyFileW(standIn.c_str(), Squatter().c_str(), FALSE));
    }
    void TearDown() override {
        if (root_.empty()) {
            return;  // skipped
        }
        // Both processes must have ended before the folder goes, since Windows does not delete the
        // executable of a running process. A test that started just one of them, or none, comes
        // through here too.
        program_.Terminate();
        squatter_.Terminate();
        (void)program_.WaitForExit(testsupport::kServiceStateMs);
        (void)squatter_.WaitForExit(testsupport::kServiceStateMs);
        testsupport::DeleteFolderTree(root_);
    }

    std::wstring Program() const { return root_ + L"\\program\\" + kName; }
    std::wstring Squatter() const { return root_ + L"\\squatter\\" + kName; }
    static std::string Quoted(const std::wstring& path) { return "\"" + testsupport::Narrow(path) + "\""; }

    std::wstring root_;
    testsupport::ChildProcess program_;
    testsupport::ChildProcess squatter_;
};

TEST_F(ProgramInstanceProcesses, AProcessShowsTheImageItRunsAndItsTokensElevation) {
    ASSERT_TRUE(program_.Start(Quoted(Program())));
    // Query-limited access is all the handle carries, so ViewProcess has to get both the image
    // path and the token's elevation with that right.
    base::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, program_.id()));
    ASSERT_TRUE(process);
    const ProcessView view = program_instance::ViewProcess(process.get());
    EXPECT_EQ(testsupport::Narrow(view.image), testsupport::Narrow(Program()));
    EXPECT_EQ(view.elevated, testsupport::OwnTokenIsElevated()) << "started with this program's own token";
}

TEST_F(ProgramInstanceProcesses, OnlyTheProgramsFileCountsWhateverElseRunsUnderItsName) {
    // Serves as the program path below, where letter case must not matter, unlike in the process
    // name.
    std::wstring upperCase = Program();
    for (wchar_t& c : upperCase) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    EXPECT_FALSE(program_instance::IsInstanceRunning(kName, Program())) << "nothing runs yet";

    ASSERT_TRUE(squatter_.Start(Quoted(Squatter())));
    EXPECT_FALSE(program_instance::IsInstanceRunning(kName, Program())) << "the name from another folder";
    // Knowing the process id does not get round the path check.
    EXPECT_FALSE(program_instance::OpenInstance(squatter_.id(), Program()));

    // Listed after the squatter, the program's own process is still found.
    ASSERT_TRUE(program_.Start(Quoted(Program())));
    EXPECT_TRUE(program_instance::IsInstanceRunning(kName, Program()));
    EXPECT_TRUE(program_instance::IsInstanceRunning(kName, upperCase));
    EXPECT_TRUE(program_instance::OpenInstance(program_.id(), Program()));
    EXPECT_FALSE(program_instance::IsInstanceRunning(L"INSTANCEPROBE.EXE", Program())) << "the list's name is exact";
    EXPECT_FALSE(program_instance::IsInstanceRunning(kName, L""));

    program_.Terminate();
    // Termination may finish after the call returns, so without the wait the next check could
    // still meet the program.
    ASSERT_TRUE(program_.WaitForExit(testsupport::kServiceStateMs));
    EXPECT_FALSE(program_instance::IsInstanceRunning(kName, Program())) << "the program ended, the squatter runs on";
}

TEST_F(ProgramInstanceProcesses, AnEndedProcessIsNoInstance) {
    ASSERT_TRUE(program_.Start(Quoted(Program())));
    // Opening it while it runs shows that path and elevation fit, so the refusal below can come
    // from nothing but its end.
    ASSERT_TRUE(program_instance::OpenInstance(program_.id(), Program()));
    program_.Terminate();
    ASSERT_TRUE(program_.WaitForExit(testsupport::kServiceStateMs));
    // The identifier stays that process's while the test's handle holds it.
    EXPECT_FALSE(program_instance::OpenInstance(program_.id(), Program()));
}

}  // namespace
