#pragma once
// One test of the main window: a fresh emulator state of its own, the language file of the test's
// user interface, and the window opened in this process; under a guard that answers the boxes
// nobody answers and bounds the test, the close of the window and its jobs' join included.

#include "Emulator.h"
#include "MessageBoxPerson.h"
#include "WaitBounds.h"
#include "WindowDriver.h"
#include "WindowTestGuard.h"
#include "client/text/LanguageFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// How long the window tests wait for a device change or a chip reset to show (detach, re-attach,
// 1.5 s settling), and for a worker's job to report: bounds that only end a hang.
inline constexpr unsigned long kDeviceChangeMs = testsupport::kWindowFollowsMs;
inline constexpr unsigned long kWorkerMs = testsupport::kJobReportsMs;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        drives_ = std::make_unique<EmulatorDrives>(std::wstring(name.begin(), name.end()));
        SelectLanguageFile();
    }
    void TearDown() override {
        driver_.Close();  // waits for the window's jobs: the guard bounds it
        drives_.reset();
        ReportUnansweredBoxes(guard_);
    }

    // A drive of the brand: a disk and a CD-ROM unit, letters chosen by the emulator.
    bool AddDrive(const std::wstring& serial, const std::wstring& options = L"") {
        return drives_->AddAndPlug(serial, options);
    }
    bool OpenWindow() {
        if (!driver_.Open()) {
            ADD_FAILURE() << "no window (is there a display?)";
            return false;
        }
        return true;
    }
    // Opens the window on one drive with the given options and checks the page it shows.
    bool OpenOn(const std::wstring& serial, const std::wstring& options, int page) {
        if (!AddDrive(serial, options) || !OpenWindow()) {
            return false;
        }
        EXPECT_EQ(driver_.Page(), page);
        return driver_.Page() == page;
    }
    CMainWnd& window() { return driver_.window(); }
    // "bridgesim verify": whether the drive's password is `password`.
    bool DriveHasPassword(const std::wstring& serial, const std::wstring& password) {
        return drives_->Run(L"verify " + serial + L" " + password) == 0;
    }
    // The drive's password state as the emulator keeps it: "no-password", "unlocked", "locked".
    std::string DriveState(const std::wstring& serial) { return drives_->PasswordState(serial); }
    DuiLib::CListUI* List() { return dynamic_cast<DuiLib::CListUI*>(driver_.Find(L"ContactList")); }

    // First, so that it is made before and goes after everything else of the test.
    WindowTestGuard guard_;
    std::unique_ptr<EmulatorDrives> drives_;
    WindowDriver driver_;
};

