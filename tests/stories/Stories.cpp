// A drive owner's stories, end to end: the real client, service and cleaner in a prefix of their
// own, its real Service Control Manager, the emulated drive with the suite on its CD unit. The
// client is worked through the names its window gives screen readers, its message boxes are
// answered with their buttons, and each story ends on what the drive holds and what the system
// shows. Every story leaves a screenshot series and a figure of the longest stall of the client's
// window beyond the waits it imposes on purpose.

#include "TestText.h"
#include "ClientUi.h"
#include "InstalledSuite.h"
#include "ScreenSeries.h"
#include "StallProbe.h"
#include "StoryDrive.h"

#include "TestSupport.h"
#include "client/drives/CapacityFigures.h"
#include "client/text/LanguageFile.h"
#include "cleaner/Cleaner.h"
#include "cleaner/CleanerTexts.h"
#include "common/ChineseMessageBox.h"
#include "common/TrustedPasswordsLocation.h"
#include "base/ScopeExit.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace testsupport;

constexpr DWORD kWindowMs = testsupport::kWindowFollowsMs;  // a client window to open, a page to follow a click
constexpr DWORD kServiceMs = testsupport::kServiceStateMs;  // the SCM to show a service's state
constexpr DWORD kResetMs = testsupport::kResetJobMs;       // a whole reset job
constexpr DWORD kBoxMs = testsupport::kWindowFollowsMs;     // a message box to open

const std::string kPassword = "owner2024";
const std::string kNewPassword = "Key4Drive";
const std::string kWrongPassword = "guess123";

using testsupport::Narrow;
using testsupport::Wide;

std::wstring Text(const wchar_t* key) { return GetLangText(key); }

std::string Quoted(const std::string& path) {
    std::string quoted(1, '"');
    quoted.append(path);
    quoted.push_back('"');
    return quoted;
}

// "en" or "zh", from the locale the prefix runs under.
std::wstring LanguageTag() {
    wchar_t lang[64] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"LANG", lang, 64);
    return length >= 2 && length < 64 ? std::wstring(lang, 2) : std::wstring(L"xx");
}

// The build folder (the parent of bin), with a trailing backslash.
std::wstring BuildFolder() {
    std::wstring bin = ExecutableFolder();
    bin.pop_back();
    return bin.substr(0, bin.find_last_of(L'\\') + 1);
}

// One file per language, and per shard when the stories run in shards side by side.
std::wstring FiguresFile() {
    wchar_t shard[16] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"GTEST_SHARD_INDEX", shard, 16);
    const std::wstring suffix = length > 0 && length < 16 ? L"-" + std::wstring(shard) : std::wstring();
    return BuildFolder() + L"figures\\stalls-" + LanguageTag() + suffix + L".txt";
}

// Files and folders in a folder, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry{};
    base::UniqueFindHandle find(::FindFirstFileA((folder + "\\*").c_str(), &entry));
    if (!find) {
        return names;
    }
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (::FindNextFileA(find.get(), &entry));
    return names;
}

class StoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The calls into the client's window are made from a free-threaded apartment: no
        // apartment window of this thread has to answer the emulator's broadcasts.
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        SelectLanguageFile();
        const std::wstring figures = BuildFolder() + L"figures";
        ::CreateDirectoryW(figures.c_str(), nullptr);
        ::DeleteFileW(FiguresFile().c_str());
    }

    void SetUp() override {
        ASSERT_TRUE(drive_.known()) << "the prefix holds no story drive (VELQUORA_STORY_DRIVE)";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        story_ = Wide(info->name());
        shots_ = std::make_unique<ScreenSeries>(BuildFolder() + L"screenshots\\stories\\" + LanguageTag() + L"\\" +
                                                story_);
        probe_ = std::make_unique<StallProbe>();
    }

    void TearDown() override {
        const StallFigure figure = probe_->Finish();
        std::string excluded = std::to_string(figure.attachWaits) + " attach waits of 1500 ms, " +
                               std::to_string(figure.guardWaits) + " service guard waits of 1000 ms, ";
        excluded += figure.rescans == 0 ? std::string("no volume rescan ran")
                                        : std::to_string(figure.rescans) + " volume rescans of " +
                                              std::to_string(static_cast<long>(figure.rescanMs)) + " ms together";
        char line[512] = {};
        std::snprintf(line, sizeof line, "stall %ls %ls: longest %ld ms (excluded: %s; %d answers; longest in step %ls)",
                      story_.c_str(), LanguageTag().c_str(), static_cast<long>(figure.longestMs + 0.5),
                      excluded.c_str(), figure.pings, figure.duringStep.c_str());
        std::printf("%s\n", line);
        for (const StallFigure::SlowAnswer& slow : figure.slowAnswers) {
            std::printf("  slow answer: %ld ms in step %ls, asked %ld ms after the story began\n",
                        static_cast<long>(slow.ms + 0.5), slow.step.c_str(), static_cast<long>(slow.atMs));
        }
        std::fflush(stdout);
        if (FILE* file = _wfopen(FiguresFile().c_str(), L"a")) {
            std::fprintf(file, "%s\n", line);
            std::fclose(file);
        }
        // Whatever the story left open goes.
        if (HWND window = FindClientWindow()) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }

    // The story moves on to `name`: the stall figure says in which step its longest stall was.
    void Step(const std::wstring& name) { probe_->Step(name); }
    void Shot(const std::wstring& name) { EXPECT_TRUE(shots_->Take(name)) << "no screenshot " << Narrow(name); }

    // A client window, as it opened, connected to through its accessibility tree.
    void AttachToClient() {
        ASSERT_TRUE(ui_.Attach(kWindowMs)) << "no client window with an accessibility tree; last answer 0x" << std::hex
                                           << static_cast<unsigned long>(ui_.connectResult());
    }
    void ExpectShown(const wchar_t* key, LONG role, DWORD timeoutMs = kWindowMs) {
        EXPECT_TRUE(ui_.WaitFor(Text(key), role, timeoutMs)) << "not shown: " << Narrow(Text(key));
    }
    void Press(const wchar_t* key) {
        ASSERT_TRUE(ui_.WaitFor(Text(key), ROLE_SYSTEM_PUSHBUTTON, kWindowMs)) << "no button " << Narrow(Text(key));
        ASSERT_TRUE(ui_.Click(Text(key), ROLE_SYSTEM_PUSHBUTTON)) << "cannot press " << Narrow(Text(key));
    }
    void TypeInto(const wchar_t* fieldKey, const std::string& text) {
        ASSERT_TRUE(ui_.WaitFor(Text(fieldKey), ROLE_SYSTEM_TEXT, kWindowMs)) << "no field " << Narrow(Text(fieldKey));
        ASSERT_TRUE(ui_.Type(Text(fieldKey), Wide(text))) << "cannot type into " << Narrow(Text(fieldKey));
    }
    void CloseClient() {
        ASSERT_TRUE(ui_.CloseWithButton(Text(L"ACTION_Close"), kWindowMs)) << "the client did not close";
        EXPECT_EQ(FindClientWindow(), nullptr);
    }

    // The client's own message box: read, shown in the series, answered with `button`.
    MessageBoxView AnswerClientBox(const wchar_t* textKey, int button, const std::wstring& shot) {
        MessageBoxView box = WaitForMessageBox(Narrow(Text(L"MessageBoxPrompts")).c_str(), kBoxMs);
        EXPECT_NE(box.window, nullptr) << "no message box " << Narrow(Text(textKey));
        if (box.window == nullptr) {
            return box;
        }
        EXPECT_TRUE(WaitFor([&] { return FindMessageBox(box.caption.c_str()).text == Narrow(Text(textKey)); }, kBoxMs))
            << "the box says " << box.text;
        Shot(shot);
        Step(shot + L" (box shown)");
        if (button == IDYES) {
            probe_->NoteGuardWait();
        }
        PressButton(box, button);
        Step(shot + L" (box answered)");
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box.window); }, kBoxMs)) << "the box stayed";
        return box;
    }

    // Started from the drive's CD unit, the new client asks to set up the service; Yes copies the
    // suite into its program folder, and the service is installed and runs.
    void SetUpFromCd() {
        const std::string cdClient = std::string(1, drive_.cdLetter()) + ":\\windows\\VelquoraSSD.exe";
        Step(L"start from CD");
        ChildProcess client;
        ASSERT_TRUE(client.Start(Quoted(cdClient))) << "cannot start " << cdClient;
        client.release();
        // The question comes while the window is still being made: it shows once answered.
        Step(L"set-up question");
        AnswerClientBox(L"MessageBoxNoServer", IDYES, L"asks-to-set-up-the-service");
        ASSERT_NO_FATAL_FAILURE(AttachToClient());
        Step(L"service set-up");
        ASSERT_TRUE(installed::WaitForServiceRunning(kServiceMs)) << "the service does not run";
        Shot(L"service-set-up");

        // What the set-up left: the suite's files in the program folder and the service's entry.
        for (const char* const* file = installed::SuiteFiles(); *file != nullptr; ++file) {
            EXPECT_TRUE(EntryExists(Wide(std::string(installed::kProgramFolder) + "\\" + *file))) << *file;
        }
        const installed::ServiceConfig config = installed::ReadServiceConfig(installed::kServiceName);
        ASSERT_TRUE(config.read);
        EXPECT_EQ(config.binaryPath, Quoted(std::string(installed::kProgramFolder) + "\\VelquoraSSDServer.exe"));
        EXPECT_EQ(config.startType, static_cast<DWORD>(SERVICE_AUTO_START));
        EXPECT_EQ(config.serviceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS));
        EXPECT_EQ(CountProcessesNamed("VelquoraSSDServer.exe"), 1);
    }

    // The drive pulled (it locks), left out until the service's watcher has seen it go, and plugged
    // in again: the service opens the client for it.
    void PlugAgainForTheService() {
        Step(L"unplug");
        ASSERT_TRUE(drive_.Unplug());
        EXPECT_EQ(drive_.Field("state"), "locked");
        ASSERT_TRUE(drive_.WaitForAWatcherListing()) << "the service's watcher never looked at the drives";
        Step(L"plug again");
        ASSERT_TRUE(drive_.Plug());
        ASSERT_NO_FATAL_FAILURE(AttachToClient());
    }

    // The drive defined anew and plugged; with `reArm`, it stays out long enough for the
    // service's watcher to launch the client again for it.
    void FreshDrive(const std::string& options, bool reArm) {
        ASSERT_TRUE(drive_.Redefine(options));
        if (reArm) {
            ASSERT_TRUE(drive_.WaitForAWatcherListing()) << "the service's watcher never looked at the drives";
        }
        ASSERT_TRUE(drive_.Plug());
    }

    std::string DiskFolder() const { return std::string(1, drive_.diskLetter()) + ":"; }

    StoryDrive drive_;
    ClientUi ui_;
    std::wstring story_;
    std::unique_ptr<ScreenSeries> shots_;
    std::unique_ptr<StallProbe> probe_;
};

// First use: the drive carries the suite on its CD unit; nothing is installed yet.
TEST_F(StoryTest, FirstUse) {
    installed::RemoveEveryGeneration();
    ASSERT_FALSE(QueryService(installed::kServiceName).exists);
    ASSERT_NO_FATAL_FAILURE(FreshDrive("", false));
    const std::string cdRoot = std::string(1, drive_.cdLetter()) + ":\\";
    EXPECT_EQ(::GetDriveTypeA(cdRoot.c_str()), static_cast<UINT>(DRIVE_CDROM)) << cdRoot;
    EXPECT_TRUE(EntryExists(Wide(cdRoot + "windows\\VelquoraSSD.exe")));

    ASSERT_NO_FATAL_FAILURE(SetUpFromCd());

    // The client shows the open drive, its capacity and the drive in its list.
    Step(L"drive shown");
    ExpectShown(L"ACTION_Add_Lock", ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_FALSE(ui_.Names(ROLE_SYSTEM_LISTITEM).empty()) << "no drive in the list";
    Shot(L"open-drive");
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());
    EXPECT_EQ(drive_.Field("state"), "no-password");
    EXPECT_EQ(drive_.Field("attached"), "yes");
    EXPECT_TRUE(installed::ServiceRunning(installed::kServiceName));
}

// Every day: the locked drive is plugged in, the service opens the client, the owner unlocks.
TEST_F(StoryTest, EveryDay) {
    ASSERT_TRUE(installed::EnsureSuiteInstalled());
    ASSERT_NO_FATAL_FAILURE(FreshDrive("--password " + kPassword + " --locked", true));

    Step(L"service opens the client");
    ASSERT_NO_FATAL_FAILURE(AttachToClient());
    ExpectShown(L"ACTION_UnLock", ROLE_SYSTEM_PUSHBUTTON);
    Shot(L"locked-drive");
    Step(L"type password");
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_Password", kPassword));
    Shot(L"password-typed");
    Step(L"unlock");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_UnLock"));
    ExpectShown(L"ACTION_Close_Lock", ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(drive_.Field("state"), "unlocked");

    // The capacity as the volume behind the drive letter has it.
    Step(L"capacity");
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(::GetDiskFreeSpaceExA((DiskFolder() + "\\").c_str(), &available, &total, &free));
    const CapacityCaptions captions = MakeCapacityCaptions(GetUiLanguage(), static_cast<std::int64_t>(total.QuadPart),
                                                           static_cast<std::int64_t>(free.QuadPart));
    EXPECT_TRUE(ui_.WaitFor(captions.total, ROLE_SYSTEM_STATICTEXT, kWindowMs)) << Narrow(captions.total);
    Shot(L"unlocked-with-capacity");
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());

    // Pulled and plugged again: the drive locks, and the service opens the client once more.
    ASSERT_NO_FATAL_FAILURE(PlugAgainForTheService());
    ExpectShown(L"ACTION_UnLock", ROLE_SYSTEM_PUSHBUTTON);
    Shot(L"opened-again");
    EXPECT_EQ(drive_.Field("state"), "locked");
    EXPECT_EQ(drive_.Verify(kPassword), 0u);
    EXPECT_TRUE(installed::ServiceRunning(installed::kServiceName));
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());
}

// Re-key: a password set on an open drive, changed, removed; each checked on the drive.
TEST_F(StoryTest, ReKey) {
    ASSERT_TRUE(installed::EnsureSuiteInstalled());
    ASSERT_NO_FATAL_FAILURE(FreshDrive("", false));
    Step(L"start by hand");
    ChildProcess client;
    ASSERT_TRUE(client.Start(Quoted(std::string(installed::kProgramFolder) + "\\VelquoraSSD.exe")));
    client.release();
    ASSERT_NO_FATAL_FAILURE(AttachToClient());
    ExpectShown(L"ACTION_Add_Lock", ROLE_SYSTEM_PUSHBUTTON);
    Shot(L"open-drive");

    Step(L"set password");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Add_Lock"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_Password", kPassword));
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_Password_Again", kPassword));
    Shot(L"new-password-typed");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Confirm"));
    // The chip restarts: the drive comes back locked with its new password.
    ExpectShown(L"ACTION_UnLock", ROLE_SYSTEM_PUSHBUTTON);
    Shot(L"password-set-drive-locked");
    EXPECT_EQ(drive_.Verify(kPassword), 0u);
    EXPECT_EQ(drive_.Field("state"), "locked");

    Step(L"unlock");
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_Password", kPassword));
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_UnLock"));
    ExpectShown(L"ACTION_Modif_Lock", ROLE_SYSTEM_PUSHBUTTON);

    Step(L"change password");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Modif_Lock"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_Old_Password", kPassword));
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_New_Password", kNewPassword));
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_New_Password_Again", kNewPassword));
    Shot(L"change-typed");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Confirm"));
    ExpectShown(L"ACTION_Close_Lock", ROLE_SYSTEM_PUSHBUTTON);
    Shot(L"password-changed");
    EXPECT_EQ(drive_.Verify(kNewPassword), 0u);
    EXPECT_EQ(drive_.Verify(kPassword), 4u);
    EXPECT_EQ(drive_.Field("state"), "unlocked");

    Step(L"remove password");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Close_Lock"));
    ExpectShown(L"TIPS_Notice_Close_Lock", ROLE_SYSTEM_STATICTEXT);
    Shot(L"remove-asked");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Confirm"));
    ExpectShown(L"ACTION_Add_Lock", ROLE_SYSTEM_PUSHBUTTON);
    Shot(L"password-removed");
    EXPECT_EQ(drive_.Field("state"), "no-password");
    EXPECT_EQ(drive_.Verify(kNewPassword), 4u);
    EXPECT_EQ(drive_.Field("attached"), "yes");
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());
    EXPECT_TRUE(installed::ServiceRunning(installed::kServiceName));
}

// Forgotten password: a wrong guess, then the reset; the drive comes back empty and open.
TEST_F(StoryTest, ForgottenPassword) {
    ASSERT_TRUE(installed::EnsureSuiteInstalled());
    // The emulator opens the system's format prompt with its tool beside the library.
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "bridgesim.exe").c_str(),
                            (std::string(installed::kProgramFolder) + "\\bridgesim.exe").c_str(), FALSE));
    // The owner's files on the drive, then the drive pulled (it locks) and plugged in again.
    ASSERT_NO_FATAL_FAILURE(FreshDrive("--password " + kPassword, false));
    ASSERT_TRUE(CreateFolders(DiskFolder() + "\\Photos"));
    ASSERT_TRUE(WriteTestFile(Wide(DiskFolder() + "\\Photos\\holiday.txt"), "the sea"));
    ASSERT_TRUE(drive_.Unplug());
    ASSERT_TRUE(drive_.WaitForAWatcherListing()) << "the service's watcher never looked at the drives";
    ASSERT_TRUE(drive_.Plug());
    ASSERT_EQ(drive_.Field("state"), "locked");

    Step(L"service opens the client");
    ASSERT_NO_FATAL_FAILURE(AttachToClient());
    ExpectShown(L"ACTION_UnLock", ROLE_SYSTEM_PUSHBUTTON);
    Step(L"type wrong password");
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_Password", kWrongPassword));
    Step(L"unlock with wrong password");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_UnLock"));
    AnswerClientBox(L"TIPS_Alert_Unlock_Fail", IDOK, L"wrong-password");
    ExpectShown(L"ACTION_UnLock", ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(drive_.Field("state"), "locked");

    Step(L"reset page");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Forget_Password"));
    ExpectShown(L"TIPS_Notice_Reseting", ROLE_SYSTEM_STATICTEXT);
    Shot(L"reset-warning");
    Step(L"reset");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Confirm"));
    ExpectShown(L"ACTION_Add_Lock", ROLE_SYSTEM_PUSHBUTTON, kResetMs);

    // Empty, labelled, open; the system's format prompt was closed, not answered.
    EXPECT_EQ(drive_.Field("state"), "no-password");
    EXPECT_EQ(drive_.Field("attached"), "yes");
    EXPECT_EQ(drive_.Field("file-system"), "exFAT");
    const std::vector<std::string> left = FolderEntries(DiskFolder());
    EXPECT_EQ(left, std::vector<std::string>{".windows-label"});
    EXPECT_EQ(ReadTextFile(DiskFolder() + "\\.windows-label"), "VELQUORA");
    // The prompt's process notes the close once its box has gone.
    const std::string log = drive_.StateFolder() + "\\format-prompts.log";
    std::string prompts;
    EXPECT_TRUE(WaitFor([&] { return (prompts = ReadTextFile(log)).find("closed " + drive_.serial()) != std::string::npos; },
                        kBoxMs))
        << prompts;
    EXPECT_EQ(prompts.find("answered " + drive_.serial()), std::string::npos) << prompts;
    Shot(L"drive-reset-open");
    EXPECT_EQ(drive_.Verify(kPassword), 4u);
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());
    EXPECT_TRUE(installed::ServiceRunning(installed::kServiceName));
}

// Upgrade: older installs of both generations run; the cleaner removes them, and the suite from
// the drive takes their place.
TEST_F(StoryTest, Upgrade) {
    ASSERT_TRUE(installed::EnsureSuiteInstalled());
    ASSERT_TRUE(installed::InstallPreviousGeneration());
    ASSERT_NO_FATAL_FAILURE(FreshDrive("", false));
    ASSERT_EQ(CountProcessesNamed(cleaner::kPreviousGeneration.processName), 1);
    ASSERT_TRUE(installed::ServiceRunning(installed::kServiceName));

    Step(L"cleaner");
    ChildProcess cleanerRun;
    const std::string cleanerPath = std::string(1, drive_.cdLetter()) + ":\\windows\\VelquoraSSD_Clear.exe";
    ASSERT_TRUE(cleanerRun.Start(Quoted(cleanerPath)));
    MessageBoxView box;
    ASSERT_TRUE(WaitFor([&] { return (box = FindAnyMessageBox()).window != nullptr && !box.text.empty(); }, kBoxMs))
        << "the cleaner said nothing";
    Shot(L"cleaner-done");
    // The Chinese texts read right whatever the system's code page.
    EXPECT_EQ(box.wideText, WideFromChinese(cleaner_texts::kCleanSucceeded));
    EXPECT_EQ(box.wideCaption, WideFromChinese(cleaner_texts::kNoticeCaption));
    PressButton(box, IDOK);
    DWORD exitCode = ~0u;
    ASSERT_TRUE(cleanerRun.WaitForExit(kBoxMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);

    for (const cleaner::Generation* generation : {&cleaner::kPreviousGeneration, &cleaner::kCurrentGeneration}) {
        EXPECT_EQ(CountProcessesNamed(generation->processName), 0) << generation->processName;
        EXPECT_TRUE(installed::WaitForServiceGone(generation->serviceName, kServiceMs)) << generation->serviceName;
        EXPECT_FALSE(EntryExists(Wide(cleaner::ProgramFolderOf(*generation)))) << cleaner::ProgramFolderOf(*generation);
    }

    Step(L"new install");
    ASSERT_NO_FATAL_FAILURE(SetUpFromCd());
    Shot(L"new-install-running");
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());
    EXPECT_TRUE(installed::ServiceRunning(installed::kServiceName));
}

// A trusted computer: the first unlock with "unlock automatically on this computer"; pulled and
// plugged again, the drive opens by itself; forgotten, the next plug asks for the password.
TEST_F(StoryTest, TrustedComputer) {
    ASSERT_TRUE(installed::EnsureSuiteInstalled());
    // What this story trusts is forgotten whatever becomes of it: the next stories type.
    const base::ScopeExit forgetAll([] { (void)trust::DeleteProductKey(HKEY_CURRENT_USER); });
    ASSERT_NO_FATAL_FAILURE(FreshDrive("--password " + kPassword + " --locked", true));

    Step(L"service opens the client");
    ASSERT_NO_FATAL_FAILURE(AttachToClient());
    ExpectShown(L"ACTION_UnLock", ROLE_SYSTEM_PUSHBUTTON);
    Step(L"trust this computer");
    ASSERT_TRUE(ui_.WaitFor(Text(L"ACTION_Trust_Computer"), ROLE_SYSTEM_CHECKBUTTON, kWindowMs)) << "no option";
    ASSERT_TRUE(ui_.Click(Text(L"ACTION_Trust_Computer"), ROLE_SYSTEM_CHECKBUTTON));
    // The option's state as a screen reader reads it: -1 when it is not shown.
    const auto optionChecked = [&]() -> int {
        for (const UiElement& element : ui_.Elements()) {
            if (element.role == ROLE_SYSTEM_CHECKBUTTON && element.name == Text(L"ACTION_Trust_Computer")) {
                return (element.state & STATE_SYSTEM_CHECKED) != 0 ? 1 : 0;
            }
        }
        return -1;
    };
    ASSERT_TRUE(WaitFor([&] { return optionChecked() == 1; }, kWindowMs)) << "the option was not ticked";
    ASSERT_NO_FATAL_FAILURE(TypeInto(L"TIPS_Input_Password", kPassword));
    Shot(L"option-ticked");
    Step(L"unlock");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_UnLock"));
    ExpectShown(L"ACTION_Trust_Forget", ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(drive_.Field("state"), "unlocked");
    Shot(L"unlocked-and-trusted");
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());

    // Pulled and plugged again: the service opens the client, and the drive opens by itself.
    ASSERT_NO_FATAL_FAILURE(PlugAgainForTheService());
    ExpectShown(L"TIPS_Trust_Unlocked_Automatically", ROLE_SYSTEM_STATICTEXT);
    ExpectShown(L"ACTION_Close_Lock", ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(drive_.Field("state"), "unlocked");
    Shot(L"opened-by-itself");

    Step(L"forget");
    ASSERT_NO_FATAL_FAILURE(Press(L"ACTION_Trust_Forget"));
    EXPECT_TRUE(WaitFor([&] { return !ui_.Shows(Text(L"ACTION_Trust_Forget"), ROLE_SYSTEM_PUSHBUTTON); }, kWindowMs))
        << "the forget button stayed";
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());

    // Plugged once more: the unlock page asks for the password again.
    Step(L"unplug");
    ASSERT_TRUE(drive_.Unplug());
    ASSERT_TRUE(drive_.WaitForAWatcherListing()) << "the service's watcher never looked at the drives";
    Step(L"plug after forgetting");
    ASSERT_TRUE(drive_.Plug());
    ASSERT_NO_FATAL_FAILURE(AttachToClient());
    ExpectShown(L"ACTION_UnLock", ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(optionChecked(), 0);
    EXPECT_EQ(drive_.Field("state"), "locked");
    Shot(L"asks-again");
    Step(L"close");
    ASSERT_NO_FATAL_FAILURE(CloseClient());
}

}  // namespace
