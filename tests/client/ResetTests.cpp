// The reset after a forgotten password as the drive's owner works it: the link on the locked
// page, the reset button, the busy indication, the emulated drive erased, restarted, partitioned
// and formatted, the system's format prompt closed; and every way the job can fail.

#include "MainWindowFixture.h"
#include "client/operations/DrivePreparation.h"
#include "client/volumes/FormatPrompt.h"
#include "client/operations/ResetJob.h"
#include "client/trust/TrustedPasswords.h"
#include "client/window/ProcessDriveManager.h"
#include "common/ProcessUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace DuiLib;

namespace {

constexpr unsigned long kJobMs = testsupport::kResetJobMs;

std::string ReadFileText(const std::wstring& path) {
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFileText(const std::wstring& path, const std::string& text) {
    std::ofstream out(std::string(path.begin(), path.end()), std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class ResetTest : public MainWindowTest {
protected:
    void TearDown() override {
        // A prompt a test left open, or one that opens late, goes before the next test: it would
        // cover the next window's centre, where clicks land. The prompt processes are the only
        // control tools still running once a test has ended.
        WaitFor([] {
            (void)CloseFormatPrompt();
            return !IsProcessRunning(L"bridgesim.exe");
        }, 150000);
        ResetReturnLimitMs() = kResetReturnLimitMs;
        MainWindowTest::TearDown();
        if (trusted_) {
            (void)trust::TrustedPasswords().ForgetAll();
        }
    }

    std::wstring DriveFolder(const std::wstring& serial) const { return drives_->folder() + L"\\drives\\" + serial; }
    // The disk unit's volume, wherever a lock has put it.
    std::wstring DiskFolder(const std::wstring& serial) const {
        const std::wstring open = DriveFolder(serial) + L"\\disk";
        return ::GetFileAttributesW(open.c_str()) != INVALID_FILE_ATTRIBUTES ? open : open + L".locked";
    }
    bool PutFiles(const std::wstring& serial) {
        const std::wstring disk = DiskFolder(serial);
        ::CreateDirectoryW((disk + L"\\photos").c_str(), nullptr);
        return WriteFileText(disk + L"\\letter.txt", "dear owner") &&
               WriteFileText(disk + L"\\photos\\beach.jpg", std::string(4096, 'x'));
    }
    bool FilesThere(const std::wstring& serial) {
        return ReadFileText(DiskFolder(serial) + L"\\letter.txt") == "dear owner" &&
               ReadFileText(DiskFolder(serial) + L"\\photos\\beach.jpg").size() == 4096;
    }
    // The volume's entries besides its label.
    std::size_t EntriesBesidesLabel(const std::wstring& serial) {
        WIN32_FIND_DATAW entry{};
        HANDLE find = ::FindFirstFileW((DiskFolder(serial) + L"\\*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) {
            return 0;
        }
        std::size_t count = 0;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L".." && name != L".windows-label") {
                ++count;
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
        return count;
    }
    std::string Label(const std::wstring& serial) { return ReadFileText(DiskFolder(serial) + L"\\.windows-label"); }
    std::string Show(const std::wstring& serial) { return drives_->Output(L"show " + serial); }
    std::string PromptLog() { return ReadFileText(drives_->folder() + L"\\format-prompts.log"); }

    // A locked drive with files on its volume, and the window open on its page. Like a drive on a
    // bus that enumerates it anew, it comes back from every chip reset under another path.
    bool OpenLockedWithFiles(const std::wstring& serial) {
        if (!AddDrive(serial, L"--password abc123") || !PutFiles(serial) || drives_->Run(L"lock " + serial) != 0 ||
            drives_->Run(L"reenumerate " + serial + L" on") != 0) {
            ADD_FAILURE() << "cannot prepare " << std::string(serial.begin(), serial.end());
            return false;
        }
        if (!OpenWindow()) {
            return false;
        }
        EXPECT_EQ(driver_.Page(), kPageLocked);
        return driver_.Page() == kPageLocked;
    }
    // A sealed copy of the drive's password kept on this computer, made after the window showed
    // the locked drive (so it does not open it); the drive's identity key.
    std::string TrustDrive() {
        const std::string key = driver_.window().session().selectedKey;
        PasswordField password;
        EXPECT_TRUE(password.Assign("abc123"));
        EXPECT_EQ(trust::TrustedPasswords().Store(key, password), static_cast<DWORD>(ERROR_SUCCESS));
        trusted_ = true;
        return key;
    }
    // The forgotten-password link, then the reset button, as the owner clicks them.
    bool StartReset() {
        if (!driver_.Click(L"lost_passwd_btn") || driver_.Page() != kPageReset) {
            ADD_FAILURE() << "page 6 did not open";
            return false;
        }
        return driver_.Click(L"formatting_btn");
    }
    bool Busy() { return driver_.Find(L"Decive_Ringer")->IsVisible() && driver_.Find(L"Decive_Ringer_Info")->IsVisible(); }
    // The reset button is unavailable from the job's start until the window has taken its
    // result, whatever page shows meanwhile.
    bool WaitForJobEnd() {
        return WaitFor([&] { return driver_.Find(L"formatting_btn")->IsEnabled() && !Busy(); }, kJobMs);
    }
    void Settle(unsigned long ms) { WaitFor([] { return false; }, ms); }
    // Starts the reset on a drive that no listing finds once it has restarted: the reset reads
    // the drive before it erases it, the erase is slow, and while the drive answers it the
    // drive is hidden.
    bool StartResetThenHide(const std::wstring& serial) {
        if (drives_->Run(L"delay " + serial + L" AP_EraseSecurityInfo 6000") != 0 || !StartReset() || !Busy()) {
            ADD_FAILURE() << "the reset did not start";
            return false;
        }
        if (!WaitFor([&] { return drives_->LateAnswersBegun(serial, "AP_EraseSecurityInfo") >= 1; }, kJobMs)) {
            ADD_FAILURE() << "the erase never reached the drive";
            return false;
        }
        return drives_->Run(L"fail " + serial + L" GetUsbIdList 100000") == 0;
    }

    bool trusted_ = false;
};

// ---- The job from start to end -----------------------------------------------------------------

TEST_F(ResetTest, ResetErasesPartitionsAndFormatsTheDrive) {
    const std::wstring serial = L"VQRESET00001";
    ASSERT_TRUE(OpenLockedWithFiles(serial));
    const std::string key = TrustDrive();
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartReset());

    // Visibly busy: indicator and text shown, the button disabled, the indicator pulsing.
    EXPECT_TRUE(Busy());
    EXPECT_FALSE(driver_.Find(L"formatting_btn")->IsEnabled());
    EXPECT_EQ(driver_.Text(L"Decive_Ringer_Info"), GetLangText(L"TIPS_Notice_Initting"));
    const std::wstring firstFrame = driver_.Find(L"Decive_Ringer")->GetBkImage().str();
    Settle(400);
    EXPECT_NE(std::wstring(driver_.Find(L"Decive_Ringer")->GetBkImage().str()), firstFrame);

    // Through the drive's detach and re-attach, as long as the job runs, the list and the page
    // stay; watched at every turn of the loop rather than sampled once, which a slow machine misses.
    int pagesLeft = 0;
    int rowsChanged = 0;
    ASSERT_TRUE(WaitFor([&] {
        if (!Busy()) {
            return true;
        }
        pagesLeft += driver_.Page() != kPageReset ? 1 : 0;
        rowsChanged += driver_.RowCount() != 1 ? 1 : 0;
        return false;
    }, kJobMs));
    EXPECT_EQ(pagesLeft, 0);
    EXPECT_EQ(rowsChanged, 0);

    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_TRUE(driver_.Find(L"formatting_btn")->IsEnabled());
    EXPECT_EQ(person.Count(), 0u);
    // The job's end restarts the drive once more; then the page of its new state.
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageNoPassword; }, kDeviceChangeMs));
    EXPECT_EQ(driver_.RowCount(), 1);

    EXPECT_EQ(DriveState(serial), "no-password");
    EXPECT_FALSE(trust::TrustedPasswords().IsTrusted(key)) << "the erased password's copy goes with it";
    EXPECT_EQ(EntriesBesidesLabel(serial), 0u);
    EXPECT_EQ(Label(serial), "VELQUORA");
    const std::string shown = Show(serial);
    EXPECT_NE(shown.find("file-system: exFAT"), std::string::npos) << shown;
    // The system's prompt for the raw volume came and was closed by the job.
    const std::string prompts = PromptLog();
    EXPECT_EQ(CountOf(prompts, "opened " + std::string(serial.begin(), serial.end())), 1u) << prompts;
    EXPECT_EQ(CountOf(prompts, "closed " + std::string(serial.begin(), serial.end())), 1u) << prompts;
    EXPECT_EQ(::FindWindowW(kFormatPromptClass, kFormatPromptTitle), nullptr);

    // After the job, plug and unplug update the window again.
    ASSERT_EQ(drives_->RunPumping(L"unplug " + serial), 0);
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageNotice && driver_.RowCount() == 0; }, kDeviceChangeMs));
    ASSERT_EQ(drives_->RunPumping(L"plug " + serial), 0);
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageNoPassword && driver_.RowCount() == 1; }, kDeviceChangeMs));
}

// ---- Each step failing ---------------------------------------------------------------------------

struct FailingStep {
    const wchar_t* entry;
    bool erased;          // the security information is gone when the step fails
    const char* fileSystem;
    int page;             // the page of the drive's state afterwards
};

class ResetStepFailure : public ResetTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(ResetStepFailure, OneMessageAndThePageOfTheDrivesState) {
    const FailingStep step = GetParam();
    const std::wstring serial = L"VQRESET00002";
    ASSERT_TRUE(OpenLockedWithFiles(serial));
    // A drive trusted here whose erase then fails would open with its copy once its page shows:
    // the copy is planted only where the password goes.
    const std::string key = step.erased ? TrustDrive() : std::string();
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" " + step.entry), 0);
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartReset());
    ASSERT_TRUE(WaitForJobEnd());
    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, testsupport::kWindowFollowsMs));
    Settle(3000);
    ASSERT_EQ(person.Count(), 1u);
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Reseting_Fail"));
    EXPECT_EQ(person.Boxes()[0].caption, GetLangText(L"MessageBoxPrompts"));
    EXPECT_TRUE(driver_.Find(L"formatting_btn")->IsEnabled());
    EXPECT_FALSE(Busy());
    EXPECT_EQ(driver_.Page(), step.page);
    EXPECT_EQ(DriveState(serial), step.erased ? "no-password" : "locked");
    if (step.erased) {
        EXPECT_FALSE(trust::TrustedPasswords().IsTrusted(key)) << "the erased password's copy goes with it";
    }
    const std::string shown = Show(serial);
    EXPECT_NE(shown.find(std::string("file-system: ") + step.fileSystem), std::string::npos) << shown;
    if (!step.erased) {
        // Refused erase: the chip was never reset, the files are where they were.
        EXPECT_NE(shown.find("attached: yes"), std::string::npos) << shown;
        EXPECT_TRUE(FilesThere(serial));
        EXPECT_EQ(PromptLog(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ResetStepFailure,
                         ::testing::Values(FailingStep{L"AP_EraseSecurityInfo", false, "exFAT", kPageLocked},
                                           // Erased without its new volume: the reset page, to finish it.
                                           FailingStep{L"AP_DiskPartition", true, "exFAT", kPageReset},
                                           FailingStep{L"AP_FormatDisk", true, "raw", kPageReset}));

// A reset that erased the drive and stopped short is finished from the reset page: after a
// question, the same drive is partitioned and formatted, and its new state shows.
TEST_F(ResetTest, ErasedDriveIsFinishedFromTheResetPage) {
    const std::wstring serial = L"VQRESET00010";
    ASSERT_TRUE(OpenLockedWithFiles(serial));
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" AP_FormatDisk"), 0);
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartReset());
    ASSERT_TRUE(WaitForJobEnd());
    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, testsupport::kWindowFollowsMs));
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Reseting_Fail"));
    ASSERT_EQ(driver_.Page(), kPageReset);
    EXPECT_NE(Show(serial).find("file-system: raw"), std::string::npos);

    // The owner declines first: nothing happens to the drive.
    person.SetAnswer(IDNO);
    ASSERT_TRUE(driver_.Click(L"formatting_btn"));
    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 2; }, testsupport::kWindowFollowsMs));
    EXPECT_EQ(person.Boxes()[1].text, GetLangText(L"TIPS_Ask_Finish_Reset"));
    EXPECT_TRUE(person.Boxes()[1].hasNo);
    EXPECT_TRUE(driver_.Find(L"formatting_btn")->IsEnabled());
    EXPECT_NE(Show(serial).find("file-system: raw"), std::string::npos);

    person.SetAnswer(IDYES);
    ASSERT_TRUE(driver_.Click(L"formatting_btn"));
    ASSERT_TRUE(WaitForJobEnd());
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageNoPassword; }, kDeviceChangeMs));
    EXPECT_EQ(person.Count(), 3u);
    EXPECT_EQ(Label(serial), "VELQUORA");
    EXPECT_EQ(EntriesBesidesLabel(serial), 0u);
    EXPECT_NE(Show(serial).find("file-system: exFAT"), std::string::npos);
    EXPECT_EQ(DriveState(serial), "no-password");
}

// The drive never shows up again: the bound ends the job with the message, nothing formatted.
TEST_F(ResetTest, DriveThatNeverReturnsEndsTheJob) {
    const std::wstring serial = L"VQRESET00003";
    ASSERT_TRUE(OpenLockedWithFiles(serial));
    ResetReturnLimitMs() = 6000;
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartResetThenHide(serial));
    ASSERT_TRUE(WaitForJobEnd());
    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, testsupport::kWindowFollowsMs));
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Reseting_Fail"));
    EXPECT_TRUE(driver_.Find(L"formatting_btn")->IsEnabled());
    ASSERT_EQ(drives_->Run(L"heal " + serial), 0);
    EXPECT_EQ(PromptLog(), "");  // never partitioned
    EXPECT_NE(Show(serial).find("file-system: exFAT"), std::string::npos);
}

// While the job waits, its drive is gone and another drive is plugged where it stood: the job
// knows its drive by its identity and never touches the newcomer.
TEST_F(ResetTest, AnotherDrivePluggedDuringTheWaitKeepsItsFiles) {
    const std::wstring serial = L"VQRESET00004";
    const std::wstring other = L"VQRESET00005";
    ASSERT_EQ(drives_->Run(L"add " + other), 0);
    ASSERT_TRUE(PutFiles(other));
    ASSERT_TRUE(OpenLockedWithFiles(serial));
    ResetReturnLimitMs() = 12000;
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartResetThenHide(serial));
    ASSERT_TRUE(WaitFor([&] { return Show(serial).find("attached: no (chip reset)") != std::string::npos; },
                          kDeviceChangeMs));
    ASSERT_EQ(drives_->RunPumping(L"plug " + other), 0);
    Settle(2500);
    // The list and the page stay as they were while the job runs.
    EXPECT_EQ(driver_.Page(), kPageReset);
    EXPECT_EQ(driver_.RowCount(), 1);
    EXPECT_TRUE(Busy());

    ASSERT_TRUE(WaitForJobEnd());
    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, testsupport::kWindowFollowsMs));
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Reseting_Fail"));
    EXPECT_TRUE(FilesThere(other));
    EXPECT_NE(Show(other).find("file-system: exFAT"), std::string::npos);
    EXPECT_EQ(PromptLog(), "");

    // Afterwards the window follows the drives again.
    ASSERT_EQ(drives_->RunPumping(L"unplug " + other), 0);
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageNotice && driver_.RowCount() == 0; }, kDeviceChangeMs));
}

// Another drive of the brand arrives once the drive's password is erased, and stays or leaves
// again: the job finds its own drive when it returns and finishes it; the other keeps its files.
struct OtherDriveCase {
    const char* name;
    const wchar_t* serial;
    const wchar_t* other;
    bool otherLeaves;
};

class ResetWithOtherDrive : public ResetTest, public ::testing::WithParamInterface<OtherDriveCase> {};

TEST_P(ResetWithOtherDrive, TheResetFinishesItsOwnDrive) {
    const OtherDriveCase& c = GetParam();
    const std::wstring serial = c.serial;
    const std::wstring other = c.other;
    ASSERT_EQ(drives_->Run(L"add " + other), 0);
    ASSERT_TRUE(PutFiles(other));
    ASSERT_TRUE(OpenLockedWithFiles(serial));
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartReset());
    ASSERT_TRUE(WaitFor([&] { return Show(serial).find("attached: no (chip reset)") != std::string::npos; },
                          kDeviceChangeMs));
    ASSERT_EQ(drives_->RunPumping(L"plug " + other), 0);
    if (c.otherLeaves) {
        ASSERT_EQ(drives_->RunPumping(L"unplug " + other), 0);
    }

    ASSERT_TRUE(WaitForJobEnd());
    Settle(3000);
    EXPECT_EQ(person.Count(), 0u);
    EXPECT_EQ(DriveState(serial), "no-password");
    EXPECT_EQ(EntriesBesidesLabel(serial), 0u);
    EXPECT_EQ(Label(serial), "VELQUORA");
    EXPECT_NE(Show(serial).find("file-system: exFAT"), std::string::npos);
    EXPECT_TRUE(FilesThere(other));
    EXPECT_NE(Show(other).find("file-system: exFAT"), std::string::npos);
    EXPECT_EQ(CountOf(PromptLog(), "opened " + std::string(other.begin(), other.end())), 0u);
    if (c.otherLeaves) {
        ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageNoPassword && driver_.RowCount() == 1; },
                              kDeviceChangeMs));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetWithOtherDrive,
    ::testing::Values(OtherDriveCase{"PluggedAndStays", L"VQRESET00007", L"VQRESET00008", false},
                      OtherDriveCase{"PluggedAndUnplugged", L"VQRESET00011", L"VQRESET00012", true}),
    [](const ::testing::TestParamInfo<OtherDriveCase>& info) { return std::string(info.param.name); });

// While the job runs, nothing that would act on the drive or leave the reset page is available,
// and a click on it changes nothing.
TEST_F(ResetTest, ControlsAreHeldWhileTheJobRuns) {
    const std::wstring serial = L"VQRESET00009";
    ASSERT_TRUE(OpenLockedWithFiles(serial));
    ASSERT_EQ(drives_->Run(L"delay " + serial + L" AP_EraseSecurityInfo 4000"), 0);
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartReset());
    for (const wchar_t* name : {L"back_btn", L"formatting_btn", L"login_btn", L"lost_passwd_btn", L"Btn_Encrypt",
                                L"create_confirm_btn", L"modifylock_btn", L"modify_confirm_btn", L"unlock_btn",
                                L"delete_confirm_btn"}) {
        EXPECT_FALSE(driver_.Find(name)->IsEnabled()) << std::string(name, name + wcslen(name));
    }
    EXPECT_FALSE(List()->IsEnabled());
    (void)driver_.Click(L"back_btn");
    EXPECT_EQ(driver_.Page(), kPageReset);
    (void)driver_.Click(List()->GetItemAt(0));
    EXPECT_EQ(driver_.Page(), kPageReset);

    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_TRUE(driver_.Find(L"back_btn")->IsEnabled());
    EXPECT_TRUE(List()->IsEnabled());
    EXPECT_EQ(person.Count(), 0u);
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageNoPassword; }, kDeviceChangeMs));
}

// Closing the window while the job runs: it stays, busy, and closes once the job has ended.
TEST_F(ResetTest, CloseDuringTheJobWaitsForItsEnd) {
    const std::wstring serial = L"VQRESET00006";
    ASSERT_TRUE(OpenLockedWithFiles(serial));
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" AP_FormatDisk"), 0);
    MessageBoxPerson person(driver_.handle());
    const HWND window = driver_.handle();
    ASSERT_TRUE(StartReset());
    ASSERT_TRUE(driver_.Click(L"closebtn"));
    Settle(500);
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_TRUE(Busy());
    // The failure's message, then the window goes.
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(window); }, kJobMs));
    EXPECT_EQ(person.Count(), 1u);
    EXPECT_EQ(DriveState(serial), "no-password");
}

// ---- The system's format prompt -------------------------------------------------------------------

class FormatPromptTest : public ResetTest {
protected:
    // Partitions the drive's disk unit through the client's drive manager; its result.
    int Partition(const std::wstring& serial) {
        DriveManager* manager = AcquireProcessDriveManager();
        DriveRecordList records;
        manager->Enumerate(records);
        for (const DriveRecord& record : records) {
            if (record.shortTail && record.description.find(std::string(serial.begin(), serial.end())) != std::string::npos) {
                return PartitionDrive(*manager->entries(), manager->CopyPath(record.index));
            }
        }
        ADD_FAILURE() << "drive not listed";
        return -1;
    }
    std::string Serial(const std::wstring& serial) { return std::string(serial.begin(), serial.end()); }
};

struct PromptCase {
    const wchar_t* setting;
    std::size_t closedByStep;  // prompts closed when the step returns
    bool oneLeftOpen;          // a prompt stays open after the step
};

class FormatPromptCases : public FormatPromptTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(FormatPromptCases, PartitioningClosesOnePrompt) {
    const PromptCase prompt = GetParam();
    const std::wstring serial = L"VQPROMPT0001";
    ASSERT_TRUE(AddDrive(serial));
    ASSERT_EQ(drives_->Run(L"prompt " + serial + L" " + prompt.setting), 0);
    ASSERT_EQ(Partition(serial), 1);
    // The posted close takes effect in the prompt's process.
    (void)WaitFor([&] { return CountOf(PromptLog(), "closed ") >= prompt.closedByStep; }, testsupport::kWindowFollowsMs);  // checked below
    EXPECT_EQ(CountOf(PromptLog(), "closed " + Serial(serial)), prompt.closedByStep) << PromptLog();
    if (prompt.oneLeftOpen) {
        ASSERT_TRUE(WaitFor([] { return ::FindWindowW(kFormatPromptClass, kFormatPromptTitle) != nullptr; }, testsupport::kWindowFollowsMs));
        Settle(1000);
        EXPECT_NE(::FindWindowW(kFormatPromptClass, kFormatPromptTitle), nullptr);
        EXPECT_EQ(CountOf(PromptLog(), "closed " + Serial(serial)), prompt.closedByStep);
    } else {
        EXPECT_EQ(::FindWindowW(kFormatPromptClass, kFormatPromptTitle), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Prompts, FormatPromptCases,
                         ::testing::Values(PromptCase{L"on", 1, false},            // one prompt, closed
                                           PromptCase{L"on 4000", 1, false},       // late, within the loop
                                           PromptCase{L"twice", 1, true},          // the second stays
                                           PromptCase{L"on 11500", 0, true}));     // after the loop: stays

}  // namespace
