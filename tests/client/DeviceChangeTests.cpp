// The window follows what is plugged in: drives attached and detached by the emulator's control
// tool in another process, the system's broadcasts reaching the window as they do on Windows.

#include "MainWindowFixture.h"
#include "TestProcesses.h"
#include "client/text/NoDeviceTexts.h"

#include <gtest/gtest.h>

#include <dbt.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace DuiLib;

namespace {

constexpr unsigned long kSettleMs = kDeviceChangeMs;

class DeviceChangeTest : public MainWindowTest {
protected:
    // Plugs or unplugs a drive from another process and waits until the window shows `page`
    // with `rows` rows.
    bool Change(const std::wstring& command, int page, int rows) {
        if (drives_->RunPumping(command) != 0) {
            ADD_FAILURE() << "bridgesim failed";
            return false;
        }
        return Settle(page, rows);
    }
    // Waits for `page` with `rows` rows (any number for -1), then a little longer for a late
    // broadcast, and checks that the window still shows them.
    bool Settle(int page, int rows) {
        auto shown = [&] { return driver_.Page() == page && (rows < 0 || driver_.RowCount() == rows); };
        bool reached = WaitFor(shown, kSettleMs);
        WaitFor([] { return false; }, 2000);
        EXPECT_EQ(driver_.Page(), page);
        if (rows >= 0) {
            EXPECT_EQ(driver_.RowCount(), rows);
        }
        return reached && shown();
    }
    std::wstring Status() const { return driver_.Text(L"find_device"); }
};

// A bridge unit of another maker is listed before the drive. Unplugged and plugged again, it
// never lends its state to the page, and the unlock reaches the drive whose page shows.
TEST_F(DeviceChangeTest, ForeignUnitListedFirstLeavesThePageOnTheDrive) {
    const std::wstring foreign = L"VQFORN000001";
    const std::wstring drive = L"VQFORN000002";
    ASSERT_EQ(drives_->Run(L"add " + foreign + L" --vendor OTHERMAKER"), 0);
    ASSERT_EQ(drives_->Run(L"plug " + foreign), 0);
    ASSERT_TRUE(AddDrive(drive, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageLocked);

    ASSERT_TRUE(Change(L"unplug " + foreign, kPageLocked, 1));
    ASSERT_TRUE(Change(L"plug " + foreign, kPageLocked, 1));
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    ASSERT_TRUE(driver_.Click(L"login_btn"));
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageUnlocked; }, kSettleMs));
    EXPECT_EQ(DriveState(drive), "unlocked");
    EXPECT_EQ(person.Count(), 0u);
}

// A second drive arrives ahead of the listed one; the list keeps its row, and a click on that row
// shows the page of the drive the row was made for.
TEST_F(DeviceChangeTest, RowClickActsOnTheDriveOfItsListing) {
    const std::wstring newcomer = L"VQROWS000001";
    const std::wstring listed = L"VQROWS000002";
    ASSERT_EQ(drives_->Run(L"add " + newcomer), 0);  // added first: listed first once plugged
    ASSERT_TRUE(AddDrive(listed, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageLocked);
    ASSERT_TRUE(Change(L"plug " + newcomer, kPageNotice, 1));

    CListUI* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(driver_.Click(list->GetItemAt(0)));
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(driver_.Page(), kPageLocked);
}

// One drive comes and goes, while the window is open.
TEST_F(DeviceChangeTest, PlugAndUnplugOneDrive) {
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageNotice);
    ASSERT_EQ(drives_->Run(L"add VQMOVE000001 --password abc123 --locked"), 0);

    ASSERT_TRUE(Change(L"plug VQMOVE000001", kPageLocked, 1));
    EXPECT_EQ(Status(), GetLangText(L"TIPS_Device_Founded"));
    EXPECT_TRUE(driver_.HasFocus(L"login_edit"));

    const NoDeviceTexts noDevice = NoDeviceTextsFor(GetUiLanguage());
    ASSERT_TRUE(Change(L"unplug VQMOVE000001", kPageNotice, 0));
    EXPECT_EQ(Status(), noDevice.title);
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), noDevice.message);

    // Back again: its page and row, as after a fresh start.
    ASSERT_TRUE(Change(L"plug VQMOVE000001", kPageLocked, 1));
    EXPECT_EQ(Status(), GetLangText(L"TIPS_Device_Founded"));
}

// A second drive asks for a single drive; taking it away shows the first one's page again.
TEST_F(DeviceChangeTest, SecondDriveShowsTheNoticeUntilItGoes) {
    ASSERT_TRUE(AddDrive(L"VQMOVE000002", L"--password abc123"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_EQ(drives_->Run(L"add VQMOVE000003"), 0);

    // The list keeps the row it had.
    ASSERT_TRUE(Change(L"plug VQMOVE000003", kPageNotice, 1));
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), GetLangText(L"TIPS_Alert_TwoSSD_Warning"));
    EXPECT_EQ(Status(), GetLangText(L"TIPS_Device_Founded"));

    ASSERT_TRUE(Change(L"unplug VQMOVE000003", kPageUnlocked, 1));
    EXPECT_EQ(Status(), GetLangText(L"TIPS_Device_Founded"));

    // The first one goes while the second is there: the second drive's page.
    ASSERT_TRUE(Change(L"plug VQMOVE000003", kPageNotice, 1));
    ASSERT_TRUE(Change(L"unplug VQMOVE000002", kPageNoPassword, 1));
}

// A second change that arrives while the window waits the 1.5 s after an attach is handled after
// it: two control tools, the second starting once the window waits for the first one's volumes.
TEST_F(DeviceChangeTest, ChangeDuringTheSettlingWait) {
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(drives_->Run(L"add VQMOVE000004"), 0);
    ASSERT_EQ(drives_->Run(L"add VQMOVE000005"), 0);
    auto duringTheWait = [this](const std::vector<std::string>& first, const std::vector<std::string>& second) {
        testsupport::CapturedRun one = testsupport::StartBesideTest(L"bridgesim.exe", first);
        // The window handles the first one's broadcast while this waits.
        if (!WaitFor([&] { return window().WaitingForArrivedVolumes() || !one.Running(); }, kSettleMs)) {
            return false;
        }
        testsupport::CapturedRun two = testsupport::StartBesideTest(L"bridgesim.exe", second);
        if (!WaitFor([&] { return !one.Running() && !two.Running(); }, kSettleMs)) {
            return false;
        }
        return one.Finish().exitCode == 0 && two.Finish().exitCode == 0;
    };

    // Plugged and pulled at once: whatever the attach found, the detach after it leaves page 0.
    ASSERT_TRUE(duringTheWait({"plug", "VQMOVE000004"}, {"unplug", "VQMOVE000004"}));
    ASSERT_TRUE(Settle(kPageNotice, 0));
    const NoDeviceTexts noDevice = NoDeviceTextsFor(GetUiLanguage());
    EXPECT_EQ(Status(), noDevice.title);

    // Two drives plugged at once: the notice once both are handled.
    ASSERT_TRUE(duringTheWait({"plug", "VQMOVE000004"}, {"plug", "VQMOVE000005"}));
    ASSERT_TRUE(Settle(kPageNotice, -1));
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), GetLangText(L"TIPS_Alert_TwoSSD_Warning"));
    EXPECT_EQ(Status(), GetLangText(L"TIPS_Device_Founded"));
}

// A window of the test's thread (the main window's thread) that answers requests and counts
// those it answered while the main window waited for an arrived drive's volumes. A wait that held
// the thread would leave it answering none in that time.
class AnswersDuringTheWait {
public:
    explicit AnswersDuringTheWait(const CMainWnd& window) : window_(window) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &AnswersDuringTheWait::Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        ::RegisterClassW(&windowClass);
        handle_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
        ::SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~AnswersDuringTheWait() { ::DestroyWindow(handle_); }
    AnswersDuringTheWait(const AnswersDuringTheWait&) = delete;
    AnswersDuringTheWait& operator=(const AnswersDuringTheWait&) = delete;

    [[nodiscard]] HWND handle() const noexcept { return handle_; }
    [[nodiscard]] int answered() const noexcept { return answered_; }
    [[nodiscard]] int answeredWhileWaiting() const noexcept { return answeredWhileWaiting_; }

private:
    static constexpr const wchar_t* kClassName = L"VelquoraTests.AnswersDuringTheWait";
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP) {
            auto* self = reinterpret_cast<AnswersDuringTheWait*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self != nullptr) {
                ++self->answered_;
                self->answeredWhileWaiting_ += self->window_.WaitingForArrivedVolumes() ? 1 : 0;
            }
            return 1;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    const CMainWnd& window_;
    HWND handle_ = nullptr;
    std::atomic<int> answered_{0};
    std::atomic<int> answeredWhileWaiting_{0};
};

// The 1500 ms that an attached drive's volumes are given pass on a timer: the window's thread
// answers other requests while that wait is pending, and the drive's page comes after it.
TEST_F(DeviceChangeTest, WindowAnswersDuringTheSettlingWait) {
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(drives_->Run(L"add VQMOVE000009"), 0);
    AnswersDuringTheWait answers(driver_.window());
    ASSERT_NE(answers.handle(), nullptr);
    std::atomic<bool> stop{false};
    std::thread asker([&] {
        while (!stop) {
            DWORD_PTR answer = 0;
            (void)::SendMessageTimeoutW(answers.handle(), WM_APP, 0, 0, SMTO_NORMAL, kSettleMs, &answer);
            ::Sleep(20);
        }
    });
    const ULONGLONG plugged = ::GetTickCount64();
    const bool shown = Change(L"plug VQMOVE000009", kPageNoPassword, 1);
    stop = true;
    asker.join();
    ASSERT_TRUE(shown);
    EXPECT_GE(::GetTickCount64() - plugged, 1500u) << "the drive was shown before its volumes had their moment";
    EXPECT_GE(answers.answeredWhileWaiting(), 3) << "of " << answers.answered() << " requests answered";
    EXPECT_FALSE(driver_.window().WaitingForArrivedVolumes());
}

// A detach that leaves one drive re-enables the remove button; one that leaves two does not.
TEST_F(DeviceChangeTest, DetachEnablesTheRemoveButtonUnlessDrivesRemainTooMany) {
    ASSERT_TRUE(AddDrive(L"VQMOVE000006", L"--password abc123"));
    ASSERT_TRUE(AddDrive(L"VQMOVE000007"));
    ASSERT_TRUE(AddDrive(L"VQMOVE000008"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageNotice);
    driver_.Find(L"delete_confirm_btn")->SetEnabled(false);

    ASSERT_TRUE(Change(L"unplug VQMOVE000008", kPageNotice, 0));
    EXPECT_FALSE(driver_.Find(L"delete_confirm_btn")->IsEnabled());

    ASSERT_TRUE(Change(L"unplug VQMOVE000007", kPageUnlocked, 1));
    EXPECT_TRUE(driver_.Find(L"delete_confirm_btn")->IsEnabled());
}

// A removal broadcast while nothing is listed (some other volume went) shows the program's own
// no-device texts.
TEST_F(DeviceChangeTest, DetachWithNothingListed) {
    ASSERT_TRUE(OpenWindow());
    driver_.window().ShowPage(kPageReset);
    driver_.Find(L"find_device")->SetText(L"before");
    ::SendMessageW(driver_.handle(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    PumpMessages();
    const NoDeviceTexts noDevice = NoDeviceTextsFor(GetUiLanguage());
    EXPECT_EQ(driver_.Page(), kPageNotice);
    EXPECT_EQ(Status(), noDevice.title);
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), noDevice.message);
}

// Other device events are left alone.
TEST_F(DeviceChangeTest, OtherDeviceEventsChangeNothing) {
    ASSERT_TRUE(AddDrive(L"VQMOVE000009"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageNoPassword);
    driver_.window().ShowPage(kPageSetPassword);
    for (WPARAM event : {WPARAM{DBT_DEVNODES_CHANGED}, WPARAM{DBT_QUERYCHANGECONFIG}, WPARAM{DBT_DEVICEQUERYREMOVE}}) {
        ::SendMessageW(driver_.handle(), WM_DEVICECHANGE, event, 0);
        PumpMessages();
        EXPECT_EQ(driver_.Page(), kPageSetPassword);
    }
}

}  // namespace
