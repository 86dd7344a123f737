// The cleaner against real processes, services and folders in a Wine prefix of the test's own:
// stand-in servers run under the generations' process names, services exist under their names,
// program folders hold nested files; the cleaner's message boxes are read and answered.

#include "ProgramRun.h"
#include "common/EventSource.h"
#include "common/TrustedPasswordsLocation.h"
#include "TestSupport.h"
#include "base/ScopeExit.h"
#include "cleaner/Cleaner.h"
#include "cleaner/CleanerTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
using cleaner::Generation;
using cleaner::kCurrentGeneration;
using cleaner::kPreviousGeneration;

// The end-to-end tests lay out generations with Install, start copies of standin.exe under their
// process names, run VelquoraSSD_Clear.exe while its boxes are answered with OK, and then check
// processes, services, folders and box texts. A running server is what makes the cleaner act on a
// generation, so StartServer comes after Install, which copies the program it starts. Folders,
// services and process names are shared by the whole machine, so the fixture clears them before
// and after a test. CleanerOperationsTest instead calls the cleaner's functions inside the test
// process, in a scratch folder.
constexpr const char* kOutsideFolder = "C:\\VelquoraOutside";
constexpr const char* kElsewhereFolder = "C:\\VelquoraElsewhere";

// Keeps a path with spaces together as one argument of a command line. Nothing inside is escaped,
// so the path must not contain a quotation mark.
std::string Quote(const std::string& path) {
    std::string quoted(1, '"');
    quoted.append(path);
    quoted.push_back('"');
    return quoted;
}

std::string ExePath(const Generation& generation) {
    // The process name doubles as the file name, so a program started from this path appears in
    // the process list under the name the cleaner looks for.
    return cleaner::ProgramFolderOf(generation) + "\\" + generation.processName;
}

// The Unix path behind a Windows path, through Wine's own conversion.
std::string UnixPath(const std::string& windowsPath) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    // Only Wine's kernel32 exports this function. Elsewhere the lookup gives null and the result
    // is an empty string, which callers take as having no Unix side.
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) {
        return {};
    }
    // Widens character by character, which is right for the plain ASCII paths used here.
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unixPath = convert(wide.c_str());
    if (unixPath == nullptr) {
        return {};
    }
    // Copied before the buffer is freed: Wine allocates it on the process heap and leaves it to
    // the caller.
    std::string result = unixPath;
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

// Starts a Unix tool (Wine starts ELF programs too). Its handle cannot be waited for under Wine,
// so callers wait for the tool's effect instead.
bool StartUnixTool(const std::string& commandLine) {
    ChildProcess tool;
    if (!tool.Start(commandLine)) {
        std::printf("%s: error %lu\n", commandLine.c_str(), ::GetLastError());
        return false;
    }
    (void)tool.release();
    // True means only that the tool was started; its work may still lie ahead.
    return true;
}

// Files several levels deep, so the tree must be emptied from the deepest up.
void FillNestedTree(const std::string& folder) {
    std::string level = folder;
    for (const char* name : {"bin", "skin", "language", "deep"}) {
        level += "\\";
        level += name;
        ASSERT_TRUE(CreateFolders(level));
        ASSERT_TRUE(WriteTestFile(Wide(level + "\\file.txt"), name));
    }
    ASSERT_TRUE(WriteTestFile(Wide(folder + "\\readme.txt"), "readme"));
}

class CleanerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CleanUp();
        // A folder left over from before could make a later check hold or fail for the wrong
        // reason, so the test does not start with one.
        ASSERT_FALSE(EntryExists(Wide(cleaner::ProgramFolderOf(kPreviousGeneration))));
        ASSERT_FALSE(EntryExists(Wide(cleaner::ProgramFolderOf(kCurrentGeneration))));
    }
    void TearDown() override {
        // The test gives up its own hold on the servers first; CleanUp then ends by name whatever
        // still runs.
        servers_.clear();
        CleanUp();
    }

    static void CleanUp() {
        for (const Generation* generation : {&kPreviousGeneration, &kCurrentGeneration}) {
            TerminateProcessesNamed(generation->processName);
            EXPECT_TRUE(RemoveService(generation->serviceName));
        }
        // A link that Wine cannot remove through Win32 goes through the Unix side.
        const std::string linkPath = cleaner::ProgramFolderOf(kCurrentGeneration) + "\\outside";
        const std::string unixLink = UnixPath(linkPath);
        if (!unixLink.empty() && EntryExists(Wide(linkPath)) && StartUnixTool("/bin/rm -f " + Quote(unixLink))) {
            EXPECT_TRUE(WaitFor([&] { return !EntryExists(Wide(linkPath)); }, kProgramEndsMs));
        }
        for (const std::string& folder : {cleaner::ProgramFolderOf(kPreviousGeneration),
                                          cleaner::ProgramFolderOf(kCurrentGeneration), std::string(kOutsideFolder),
                                          std::string(kElsewhereFolder)}) {
            RemoveTree(folder);
        }
    }

    // A generation as installed: folder with the server program and nested files, its service.
    void Install(const Generation& generation, bool withService = true) {
        // The current generation's folder lies two levels below ProgramData, so the whole path has
        // to be created, not just its last part.
        ASSERT_TRUE(CreateFolders(cleaner::ProgramFolderOf(generation)));
        ASSERT_TRUE(::CopyFileA((ProgramFolder() + "standin.exe").c_str(), ExePath(generation).c_str(), FALSE));
        FillNestedTree(cleaner::ProgramFolderOf(generation));
        // Left out by the test in which the cleaner's service step has to fail.
        if (withService) {
            // The service is only registered. The server process comes from StartServer, so a
            // generation can be installed without running.
            ASSERT_TRUE(CreateTestService(generation.serviceName, Quote(ExePath(generation))));
        }
    }

    // Starts a server under the generation's process name from `exePath`.
    void StartServer(const std::string& exePath) {
        auto server = std::make_unique<ChildProcess>();
        ASSERT_TRUE(server->Start(Quote(exePath))) << exePath;
        ASSERT_TRUE(WaitFor([&] { return EntryExists(Wide(exePath + ".starts")); }, kServiceStateMs));
        servers_.push_back(std::move(server));
    }
    void StartServer(const Generation& generation) { StartServer(ExePath(generation)); }

    static ProgramRun RunCleaner() {
        return RunProgramAnsweringBoxes(Quote(ProgramFolder() + "VelquoraSSD_Clear.exe"), PressOk);
    }

    static bool ServiceGone(const char* name) {
        return WaitFor([name] { return !QueryService(name).exists; }, kServiceStateMs);
    }

    // Text, buttons and icon are all compared: the box must offer OK and nothing else, since the
    // runner answers with OK.
    static void ExpectSuccessBox(const MessageBoxView& box) {
        EXPECT_EQ(box.caption, cleaner_texts::kNoticeCaption);
        EXPECT_EQ(box.text, cleaner_texts::kCleanSucceeded);
        EXPECT_EQ(box.wideText, L"\u6E05\u9664\u65E7\u7248\u672C\u6210\u529F");  // shown as Unicode
        EXPECT_TRUE(box.hasOk);
        EXPECT_FALSE(box.hasYes || box.hasNo || box.hasCancel);
        EXPECT_TRUE(box.hasIcon) << "the information icon";
    }

    // Shares its caption and single button with the success box, so the text is what tells the two
    // apart; hasIcon says that there is an icon, not which one.
    static void ExpectFailureBox(const MessageBoxView& box) {
        EXPECT_EQ(box.caption, cleaner_texts::kNoticeCaption);
        EXPECT_EQ(box.text, cleaner_texts::kCleanFailed);
        EXPECT_TRUE(box.hasOk);
        EXPECT_FALSE(box.hasYes || box.hasNo || box.hasCancel);
        EXPECT_TRUE(box.hasIcon) << "the error icon";
    }

    static void ExpectUntouched(const Generation& generation, bool running) {
        EXPECT_TRUE(EntryExists(Wide(ExePath(generation)))) << cleaner::ProgramFolderOf(generation);
        // A removal works from the deepest level up, so this file would be among the first to go
        // if the cleaner had started on the folder.
        EXPECT_TRUE(EntryExists(Wide(cleaner::ProgramFolderOf(generation) + "\\bin\\skin\\language\\deep\\file.txt")));
        EXPECT_TRUE(QueryService(generation.serviceName).exists) << generation.serviceName;
        // With running set, exactly one process must be left: zero would mean it was terminated,
        // two that a stray copy runs.
        EXPECT_EQ(CountProcessesNamed(generation.processName), running ? 1 : 0) << generation.processName;
    }

    static void ExpectRemoved(const Generation& generation) {
        EXPECT_EQ(CountProcessesNamed(generation.processName), 0) << generation.processName;
        // Only the service is waited for. The process and the folder must be gone by the time the
        // cleaner has ended.
        EXPECT_TRUE(ServiceGone(generation.serviceName)) << generation.serviceName;
        EXPECT_FALSE(EntryExists(Wide(cleaner::ProgramFolderOf(generation)))) << cleaner::ProgramFolderOf(generation);
    }

    std::vector<std::unique_ptr<ChildProcess>> servers_;
};

TEST(CleanerFolders, AreTheGenerationsFoldersUnderTheSystemsProgramData) {
    struct Case {
        const Generation* generation;
        const char* programData;
        const char* folder;
    };
    // The folder is built from whatever root is passed in, on another drive or at another depth.
    // An empty root gives an empty result rather than \Halvenmoor\VelquoraSSD, which Windows would
    // read as a path on the current drive.
    const Case cases[] = {
        {&kPreviousGeneration, "D:\\ProgramData", "D:\\ProgramData\\VelquoraApps"},
        {&kCurrentGeneration, "D:\\ProgramData", "D:\\ProgramData\\Halvenmoor\\VelquoraSSD"},
        {&kCurrentGeneration, "E:\\Shared\\Data", "E:\\Shared\\Data\\Halvenmoor\\VelquoraSSD"},
        {&kCurrentGeneration, "", ""},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(cleaner::ProgramFolderOf(*item.generation, item.programData), item.folder) << item.programData;
    }
    // Here, where the system names C:\ProgramData.
    EXPECT_EQ(cleaner::ProgramFolderOf(kPreviousGeneration), "C:\\ProgramData\\VelquoraApps");
    // Ties the cleaner's own computation to the path that the shared test support uses for the
    // installed suite.
    EXPECT_EQ(cleaner::ProgramFolderOf(kCurrentGeneration), kInstalledFolder);
}

TEST_F(CleanerTest, NeitherServerRunningTouchesNothing) {
    Install(kPreviousGeneration);
    Install(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    // Both generations are fully installed, yet without a running server there is nothing to
    // report, not even a success.
    EXPECT_TRUE(run.boxes.empty());
    ExpectUntouched(kPreviousGeneration, false);
    ExpectUntouched(kCurrentGeneration, false);
}

TEST_F(CleanerTest, OnlyCurrentServerRunningRemovesItsGenerationDeepestFirst) {
    Install(kPreviousGeneration);
    Install(kCurrentGeneration);
    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectSuccessBox(run.boxes[0]);
    ExpectRemoved(kCurrentGeneration);
    EXPECT_TRUE(EntryExists(Wide("C:\\ProgramData\\Halvenmoor"))) << "only the program folder goes";
    // The previous generation is installed but not running, so it stays, service included.
    ExpectUntouched(kPreviousGeneration, false);
}

// The drives trusted on this computer go with the suite: the product's key under the hive of the
// account the cleaner runs as, and only that; another product of the vendor keeps its key.
TEST_F(CleanerTest, SealedPasswordsOfTheAccountGoWithTheSuite) {
    const std::wstring trusted = trust::kTrustedPasswordsKeyPath;
    // A second key directly below the vendor's key, beside the product's. It would vanish too if
    // the cleaner deleted one level too high.
    const std::wstring sibling = std::wstring(trust::kVendorKeyPath) + L"\\OtherProduct";
    const BYTE sealed[] = {1, 2, 3, 4};
    // Setting the value also creates the keys on its path, so the test needs no separate step for
    // them.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, trusted.c_str(), L"drive-5651", REG_BINARY, sealed, sizeof sealed),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, sibling.c_str(), L"kept", REG_BINARY, sealed, sizeof sealed),
              ERROR_SUCCESS);
    Install(kCurrentGeneration);
    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectRemoved(kCurrentGeneration);
    HKEY key = nullptr;
    // The product's key itself must be gone, not just emptied. The exact error separates a missing
    // key from one that could not be opened.
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, trust::kProductKeyPath, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, sibling.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    ::RegCloseKey(key);
    // The fixture does not clean the registry, so the test removes the vendor's key itself, along
    // with the sibling it planted.
    EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, trust::kVendorKeyPath), ERROR_SUCCESS);
}

// The suite's event source goes with it; another source of the Application log stays.
TEST_F(CleanerTest, TheEventSourceGoesWithTheSuite) {
    ASSERT_EQ(event_source::Register(Wide(ExePath(kCurrentGeneration))), ERROR_SUCCESS);
    const std::wstring sibling = std::wstring(event_source::kApplicationLogKeyPath) + L"\\VelquoraSSDNeighbour";
    const DWORD types = 7;
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, sibling.c_str(), L"TypesSupported", REG_DWORD, &types, sizeof types),
              ERROR_SUCCESS);
    Install(kCurrentGeneration);
    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectRemoved(kCurrentGeneration);
    HKEY key = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, event_source::kSourceKeyPath, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, sibling.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    ::RegCloseKey(key);
    EXPECT_EQ(::RegDeleteTreeW(HKEY_LOCAL_MACHINE, sibling.c_str()), ERROR_SUCCESS);
}

TEST_F(CleanerTest, OnlyPreviousServerRunningRemovesItsGeneration) {
    Install(kPreviousGeneration);
    Install(kCurrentGeneration);
    StartServer(kPreviousGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectSuccessBox(run.boxes[0]);
    ExpectRemoved(kPreviousGeneration);
    // The mirror of the test for the current generation: whichever server runs decides what goes.
    ExpectUntouched(kCurrentGeneration, false);
}

TEST_F(CleanerTest, BothServersRunningRemovesBothWithOneMessage) {
    Install(kPreviousGeneration);
    Install(kCurrentGeneration);
    StartServer(kPreviousGeneration);
    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    // Two removals but a single box: the previous generation's success is not announced on its own
    // when the current one is removed as well.
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectSuccessBox(run.boxes[0]);
    ExpectRemoved(kPreviousGeneration);
    ExpectRemoved(kCurrentGeneration);
}

TEST_F(CleanerTest, PreviousServiceMissingReportsTheFailureAndLeavesTheCurrentGeneration) {
    // Everything but the service is installed, so the process step succeeds and the service step
    // is the first to fail.
    Install(kPreviousGeneration, false);
    Install(kCurrentGeneration);
    StartServer(kPreviousGeneration);
    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.boxes.size(), 1u);
    // This message carries a caption of its own, not the notice caption of the success and failure
    // boxes.
    EXPECT_EQ(run.boxes[0].caption, "VelquoraSSDServer");
    EXPECT_EQ(run.boxes[0].text, cleaner_texts::kUninstallFailed);
    EXPECT_TRUE(run.boxes[0].hasOk);
    EXPECT_FALSE(run.boxes[0].hasYes || run.boxes[0].hasNo || run.boxes[0].hasCancel);
    EXPECT_FALSE(run.boxes[0].hasIcon) << "OK button only, no icon";
    EXPECT_EQ(CountProcessesNamed(kPreviousGeneration.processName), 0) << "terminated before the service step";
    // Together with the ended process this shows the order of the steps: process, service, folder.
    // The failure in the middle leaves the folder alone.
    EXPECT_TRUE(EntryExists(Wide(cleaner::ProgramFolderOf(kPreviousGeneration))));
    // The previous generation is handled first, and its failed service step ends the run. The
    // current server is therefore still running, which is why true is passed here.
    ExpectUntouched(kCurrentGeneration, true);
}

TEST_F(CleanerTest, ServerRunningWithoutItsFolderIsStoppedSilently) {
    // The server runs from elsewhere under the generation's process name; its folder is missing.
    ASSERT_TRUE(CreateFolders(kElsewhereFolder));
    const std::string elsewhere = std::string(kElsewhereFolder) + "\\" + kCurrentGeneration.processName;
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "standin.exe").c_str(), elsewhere.c_str(), FALSE));
    // The service points at the program's actual place; the cleaner finds it by name, so the path
    // does not matter to its removal.
    ASSERT_TRUE(CreateTestService(kCurrentGeneration.serviceName, Quote(elsewhere)));
    StartServer(elsewhere);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    // With no folder there was nothing to delete, so neither success nor failure is claimed,
    // although the process and the service do go.
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(CountProcessesNamed(kCurrentGeneration.processName), 0);
    EXPECT_TRUE(ServiceGone(kCurrentGeneration.serviceName));
}

TEST_F(CleanerTest, LinkInsideTheFolderIsNotFollowedAndSuccessIsNotClaimed) {
    Install(kCurrentGeneration);
    ASSERT_TRUE(CreateFolders(std::string(kOutsideFolder) + "\\keep"));
    ASSERT_TRUE(WriteTestFile(Wide(std::string(kOutsideFolder) + "\\keep\\precious.txt"), "precious"));
    ASSERT_TRUE(WriteTestFile(Wide(std::string(kOutsideFolder) + "\\top.txt"), "top"));
    const std::string unixTarget = UnixPath(kOutsideFolder);
    const std::string unixLink = UnixPath(cleaner::ProgramFolderOf(kCurrentGeneration) + "\\outside");
    ASSERT_FALSE(unixTarget.empty());
    ASSERT_FALSE(unixLink.empty());
    const std::string linkPath = cleaner::ProgramFolderOf(kCurrentGeneration) + "\\outside";
    ASSERT_TRUE(StartUnixTool("/bin/ln -s " + Quote(unixTarget) + " " + Quote(unixLink)));
    ASSERT_TRUE(WaitFor([&] { return EntryExists(Wide(linkPath + "\\top.txt")); }, kProgramEndsMs));
    const DWORD linkAttributes = ::GetFileAttributesA(linkPath.c_str());
    ASSERT_NE(linkAttributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) << "Wine shows the link as a reparse point";

    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);

    // The link's target survives whole.
    EXPECT_EQ(ReadTextFile(std::string(kOutsideFolder) + "\\keep\\precious.txt"), "precious");
    EXPECT_EQ(ReadTextFile(std::string(kOutsideFolder) + "\\top.txt"), "top");
    // Everything else of the program folder is gone.
    EXPECT_FALSE(EntryExists(Wide(ExePath(kCurrentGeneration))));
    EXPECT_FALSE(EntryExists(Wide(cleaner::ProgramFolderOf(kCurrentGeneration) + "\\bin")));
    EXPECT_TRUE(ServiceGone(kCurrentGeneration.serviceName));

    // The message tells what happened to the folder.
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, cleaner_texts::kNoticeCaption);
    if (EntryExists(Wide(cleaner::ProgramFolderOf(kCurrentGeneration)))) {
        // Wine cannot remove such a link through Win32, so the folder stays.
        EXPECT_EQ(run.boxes[0].text, cleaner_texts::kCleanFailed);
    } else {
        EXPECT_EQ(run.boxes[0].text, cleaner_texts::kCleanSucceeded);
    }
}

TEST_F(CleanerTest, ParentFolderReplacedByALinkLeavesTheLinkedFolderUntouched) {
    // C:\ProgramData\Halvenmoor is a link to another folder: the generation's program folder
    // then lies in that other folder, which the cleaner must never delete into.
    const std::string parent = "C:\\ProgramData\\Halvenmoor";
    RemoveTree(parent);
    ASSERT_TRUE(CreateFolders(kElsewhereFolder));
    const std::string unixTarget = UnixPath(kElsewhereFolder);
    const std::string unixLink = UnixPath(parent);
    ASSERT_FALSE(unixTarget.empty());
    ASSERT_FALSE(unixLink.empty());
    ASSERT_TRUE(StartUnixTool("/bin/ln -s " + Quote(unixTarget) + " " + Quote(unixLink)));
    ASSERT_TRUE(WaitFor([&] { return EntryExists(Wide(parent)); }, kProgramEndsMs));
    // Removed on every path, so that later tests find a plain parent folder again.
    base::ScopeExit removeLink([&] {
        if (StartUnixTool("/bin/rm -f " + Quote(unixLink))) {
            EXPECT_TRUE(WaitFor([&] { return !EntryExists(Wide(parent)); }, kProgramEndsMs));
        }
    });
    Install(kCurrentGeneration);
    const std::string behindLink = std::string(kElsewhereFolder) + "\\VelquoraSSD";
    ASSERT_TRUE(EntryExists(Wide(behindLink + "\\bin\\skin\\language\\deep\\file.txt")));

    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(CountProcessesNamed(kCurrentGeneration.processName), 0);
    EXPECT_TRUE(ServiceGone(kCurrentGeneration.serviceName));
    // Nothing behind the link was deleted, and no success is claimed.
    EXPECT_TRUE(EntryExists(Wide(behindLink + "\\bin\\skin\\language\\deep\\file.txt")));
    EXPECT_TRUE(EntryExists(Wide(behindLink + "\\readme.txt")));
    for (const MessageBoxView& box : run.boxes) {
        EXPECT_NE(box.text, cleaner_texts::kCleanSucceeded);
    }
}

TEST_F(CleanerTest, FolderThatCannotBeEmptiedIsReportedAsAFailure) {
    Install(kCurrentGeneration);
    // The file lies next to the nested folders, so it keeps bin and the program folder while
    // everything else can go.
    const std::string stubborn = cleaner::ProgramFolderOf(kCurrentGeneration) + "\\bin\\locked.dat";
    ASSERT_TRUE(WriteTestFile(Wide(stubborn), "in use"));
    // Held open without delete sharing, as a file in use would be.
    base::UniqueFileHandle holder(::CreateFileA(stubborn.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_TRUE(EntryExists(Wide(stubborn)));
    ExpectFailureBox(run.boxes[0]);
    // One file in use does not stop the rest. The program's own file can be deleted only because
    // its process was ended first.
    EXPECT_FALSE(EntryExists(Wide(ExePath(kCurrentGeneration)))) << "the terminated server's program went";
    // Closed before TearDown, so that the fixture can delete the file and its folders.
    holder.reset();
}

TEST_F(CleanerTest, PreviousFolderThatStaysIsReportedAtOnceWhileTheCurrentServerRuns) {
    Install(kPreviousGeneration);
    Install(kCurrentGeneration);
    // The obstacle lies in the previous generation's folder, so its folder step fails after its
    // process and service steps have succeeded.
    const std::string stubborn = cleaner::ProgramFolderOf(kPreviousGeneration) + "\\bin\\locked.dat";
    ASSERT_TRUE(WriteTestFile(Wide(stubborn), "in use"));
    base::UniqueFileHandle holder(::CreateFileA(stubborn.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    StartServer(kPreviousGeneration);
    StartServer(kCurrentGeneration);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    // The previous generation's failure cannot wait for the current one's message; the current
    // generation is still removed and told about.
    ASSERT_EQ(run.boxes.size(), 2u);
    // The order of the boxes is part of the check: the failure of the previous generation comes
    // first, then the success of the current one.
    ExpectFailureBox(run.boxes[0]);
    ExpectSuccessBox(run.boxes[1]);
    EXPECT_TRUE(EntryExists(Wide(stubborn)));
    // Unlike a failed service step, a folder that stays does not end the run: the cleaner goes on
    // to the current generation.
    EXPECT_TRUE(ServiceGone(kPreviousGeneration.serviceName));
    ExpectRemoved(kCurrentGeneration);
    holder.reset();
}

TEST_F(CleanerTest, OnlyTheFirstOfTwoServersOfOneNameIsTerminated) {
    Install(kCurrentGeneration);
    StartServer(kCurrentGeneration);
    StartServer(kCurrentGeneration);
    // Both copies must be running beforehand, or the single process counted afterwards would prove
    // nothing.
    ASSERT_EQ(CountProcessesNamed(kCurrentGeneration.processName), 2);
    ProgramRun run = RunCleaner();
    ASSERT_TRUE(run.ended);
    // Two before and one after: the cleaner stops at the first process it finds under the name.
    EXPECT_EQ(CountProcessesNamed(kCurrentGeneration.processName), 1);
    // The copy that still runs does not keep the service, which is removed by its name.
    EXPECT_TRUE(ServiceGone(kCurrentGeneration.serviceName));
    ASSERT_EQ(run.boxes.size(), 1u);
    // Whether the running copy keeps its program file is the platform's matter; the message
    // must match what is left.
    EXPECT_EQ(run.boxes[0].text, EntryExists(Wide(cleaner::ProgramFolderOf(kCurrentGeneration))) ? cleaner_texts::kCleanFailed
                                                                              : cleaner_texts::kCleanSucceeded);
}

// The cleaner's operations on their own, in a scratch folder of the test.
class CleanerOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveTree(kScratch);
        ASSERT_TRUE(CreateFolders(kScratch));
    }
    void TearDown() override {
        // The only file that a test here marks as read-only. It is made writable again so that it
        // cannot hold up the removal; where the file does not exist, the call fails without
        // effect.
        const std::string readOnly = std::string(kScratch) + "\\tree\\a\\b\\readonly.txt";
        ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveTree(kScratch);
    }
    static constexpr const char* kScratch = "C:\\VelquoraCleanerScratch";
};

TEST_F(CleanerOperationsTest, KillProcessEndsTheExactNameAndReturnsOnceItHasEnded) {
    const std::string exePath = std::string(kScratch) + "\\velquora_kill_probe.exe";
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "standin.exe").c_str(), exePath.c_str(), FALSE));
    ChildProcess server;
    ASSERT_TRUE(server.Start(Quote(exePath)));
    ASSERT_TRUE(WaitFor([&] { return EntryExists(Wide(exePath + ".starts")); }, kServiceStateMs));

    EXPECT_FALSE(cleaner::KillProcess("VELQUORA_KILL_PROBE.EXE")) << "names are compared case-sensitively";
    EXPECT_FALSE(cleaner::KillProcess("velquora_kill_probe"));
    EXPECT_TRUE(server.Running());

    EXPECT_TRUE(cleaner::KillProcess("velquora_kill_probe.exe"));
    // The termination was awaited: the program file is free for the folder deletion.
    EXPECT_FALSE(server.Running());
    EXPECT_TRUE(::DeleteFileA(exePath.c_str())) << ::GetLastError();
    EXPECT_FALSE(cleaner::KillProcess("velquora_kill_probe.exe")) << "nothing of that name runs any more";
}

TEST_F(CleanerOperationsTest, EnableDebugPrivilegeEnablesItInTheProcessToken) {
    ASSERT_TRUE(cleaner::EnableDebugPrivilege());
    base::UniqueHandle token;
    // Querying is all that PrivilegeCheck needs from the token; the test itself changes nothing in
    // it.
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
    PRIVILEGE_SET required{};
    // PRIVILEGE_SET has room for one privilege built in, so a single one needs no extra memory.
    required.PrivilegeCount = 1;
    required.Control = PRIVILEGE_SET_ALL_NECESSARY;
    // The identifier is assigned by the running system and has to be looked up by name.
    ASSERT_TRUE(::LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &required.Privilege[0].Luid));
    BOOL enabled = FALSE;
    // The return value only says that the check could be made; whether the privilege is enabled
    // arrives in the last argument.
    ASSERT_TRUE(::PrivilegeCheck(token.get(), &required, &enabled)) << ::GetLastError();
    EXPECT_TRUE(enabled);
}

TEST_F(CleanerOperationsTest, DeleteFolderTreeOfAMissingFolderDeletesNothing) {
    ASSERT_TRUE(WriteTestFile(Wide(std::string(kScratch) + "\\keep.txt"), "keep"));
    ::SetLastError(0xdeadbeef);
    // A false result means that the folder could not even be listed. A listed folder in which
    // something stayed still gives true, as the read-only test shows.
    EXPECT_FALSE(cleaner::DeleteFolderTree((std::string(kScratch) + "\\missing").c_str()));
    EXPECT_TRUE(EntryExists(Wide(std::string(kScratch) + "\\keep.txt")));
}

TEST_F(CleanerOperationsTest, DeleteFolderTreeEmptiesEveryLevelWithOrWithoutATrailingBackslash) {
    for (const char* tail : {"", "\\"}) {
        const std::string folder = std::string(kScratch) + "\\tree";
        FillNestedTree(folder);
        // Puts a second file beside the subfolder skin, so one level holds both files and a
        // folder.
        ASSERT_TRUE(WriteTestFile(Wide(folder + "\\bin\\second.dat"), "x"));
        EXPECT_TRUE(cleaner::DeleteFolderTree((folder + tail).c_str())) << "tail '" << tail << "'";
        EXPECT_FALSE(EntryExists(Wide(folder))) << "tail '" << tail << "'";
        // Asks the disk again, because the result of DeleteFolderTree alone does not tell whether
        // the folder went.
        EXPECT_TRUE(cleaner::FolderIsGone(folder.c_str()));
    }
}

TEST_F(CleanerOperationsTest, AReadOnlyFileStaysWithItsFoldersAndTheRestGoes) {
    const std::string folder = std::string(kScratch) + "\\tree";
    const std::string readOnly = folder + "\\a\\b\\readonly.txt";
    ASSERT_TRUE(CreateFolders(folder + "\\a\\b"));
    // A branch without a read-only file, to show that the obstacle in a\b affects only the folders
    // above it.
    ASSERT_TRUE(CreateFolders(folder + "\\c"));
    ASSERT_TRUE(WriteTestFile(Wide(readOnly), "stays"));
    ASSERT_TRUE(WriteTestFile(Wide(folder + "\\a\\b\\plain.txt"), "goes"));
    ASSERT_TRUE(WriteTestFile(Wide(folder + "\\c\\plain.txt"), "goes"));
    ASSERT_TRUE(::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(cleaner::DeleteFolderTree(folder.c_str())) << "the folder could be listed";
    EXPECT_TRUE(EntryExists(Wide(readOnly))) << "attributes are not changed before deleting";
    EXPECT_FALSE(EntryExists(Wide(folder + "\\a\\b\\plain.txt")));
    // The branch c goes completely, while a, b and tree stay because each still holds something.
    EXPECT_FALSE(EntryExists(Wide(folder + "\\c")));
    // This is how a caller learns that the deletion was incomplete, even though DeleteFolderTree
    // answered true.
    EXPECT_FALSE(cleaner::FolderIsGone(folder.c_str()));
}

TEST_F(CleanerOperationsTest, DeleteServiceByNameOfAMissingServiceFails) {
    // The helper also answers true when there was nothing to remove, so this makes sure that the
    // service does not exist.
    ASSERT_TRUE(RemoveService("VelquoraNoSuchService"));
    EXPECT_FALSE(cleaner::DeleteServiceByName("VelquoraNoSuchService"));
}

}  // namespace
