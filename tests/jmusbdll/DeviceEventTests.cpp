// Device events: the chip reset, an unlock, and the control tool's plug, unplug and lock reach a
// real top-level window as WM_DEVICECHANGE broadcasts.

#include "EmulatorTestSupport.h"
#include "WaitBounds.h"

#include <dbt.h>

namespace emutest {
namespace {

constexpr const char* kEventSerial = "VQ0000000003";
// A volume broadcast carries one bit for each drive letter, with A at bit 0. G is bit 6 (0x40) and
// H is bit 7 (0x80), so both together give 0xC0.
constexpr std::uint32_t kUnitsGH = (1u << ('G' - 'A')) | (1u << ('H' - 'A'));
constexpr std::uint32_t kDiskUnitG = 1u << ('G' - 'A');

// Gives each test a real window that records the device broadcasts it receives. The recorded
// events add up from the creation of the window, so after a plug that event is at index 0 and the
// test's own events start at index 1.
class DeviceEvents : public EmulatorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmulatorTest::SetUp());
        // The window has to exist before a test adds its drive, or the arrival of the plug would
        // be missed and the event counts below would be off by one.
        window_ = std::make_unique<DeviceEventWindow>();
        if (!window_->created()) {
            // Skipping during set-up keeps the test body from running, so no test uses a window
            // that was not created. The tear-down still runs.
            GTEST_SKIP() << "no window could be created (no display)";
        }
    }
    void TearDown() override {
        // The window goes first, in the reverse order of the set-up, so no broadcast reaches it
        // while the base fixture is being taken down.
        window_.reset();
        EmulatorTest::TearDown();
    }
    std::unique_ptr<DeviceEventWindow> window_;
};

TEST_F(DeviceEvents, ChipResetDetachesThenAttachesOnTheLibrarysThreadNeverInsideTheCall) {
    ASSERT_NO_FATAL_FAILURE(
        AddDrive(kEventSerial, {"--password", "pw", "--disk-letter", "G", "--cd-letter", "H"}));
    ASSERT_EQ(window_->WaitForEvents(1, testsupport::kWindowFollowsMs).size(), 1u) << "the plug was announced";

    // Called on the window's own thread, as the client does from its button handler.
    EXPECT_EQ(window_->ResetChipOnWindowThread(*sdk_, DiskPath(kEventSerial)), 1);
    EXPECT_EQ(StatusBytes(DiskPath(kEventSerial)), -1) << "detached as soon as the call returns";

    std::vector<DeviceEvent> events = window_->WaitForEvents(3, testsupport::kWindowFollowsMs);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].code, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(events[2].code, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_FALSE(events[1].duringCall) << "the removal re-entered the caller";
    EXPECT_FALSE(events[2].duringCall);
    EXPECT_EQ(events[1].unitMask, kUnitsGH);
    EXPECT_EQ(events[2].unitMask, kUnitsGH);
    DWORD gap = events[2].tick - events[1].tick;
    EXPECT_GE(gap, 800u) << "the drive comes back about a second later";

    EXPECT_EQ(StatusBytes(DiskPath(kEventSerial)), 0x55FF) << "a drive with a password comes back locked";
}

TEST_F(DeviceEvents, ResetOfAnUnknownOrDetachedDriveFailsWithoutEvents) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kEventSerial, {}, false));
    EXPECT_EQ(sdk_->JMChipRstEx(Path64(DiskPath(kEventSerial)).bytes), 0) << "detached";
    EXPECT_EQ(sdk_->JMChipRstEx(Path64(DiskPath("VQ0000000099")).bytes), 0) << "unknown";
    EXPECT_EQ(sdk_->JMChipRstEx(Path64("\\\\.\\PhysicalDrive0").bytes), 0) << "not a unit path";
    // The wait is longer than the second a real reset takes, so a drive that wrongly came back
    // late would still be noticed.
    EXPECT_TRUE(window_->WaitForEvents(1, 1500).empty());
}

TEST_F(DeviceEvents, PlugAndUnplugInAnotherProcessReachTheWindow) {
    ASSERT_NO_FATAL_FAILURE(
        AddDrive(kEventSerial, {"--disk-letter", "G", "--cd-letter", "H"}, false));
    EXPECT_TRUE(window_->WaitForEvents(1, 500).empty()) << "defining a drive attaches nothing";
    // Five commands give four events: arrival, nothing for the second plug, removal, arrival, and
    // a removal when the attached drive is removed. If the second plug were announced, the event
    // at index 1 would be an arrival and the checks would fail.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"plug", kEventSerial}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"plug", kEventSerial}));  // attached already: no second event
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"unplug", kEventSerial}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"plug", kEventSerial}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"remove", kEventSerial}));
    std::vector<DeviceEvent> events = window_->WaitForEvents(4, testsupport::kWindowFollowsMs);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].code, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_EQ(events[1].code, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(events[2].code, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_EQ(events[3].code, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    for (const DeviceEvent& event : events) {
        EXPECT_EQ(event.unitMask, kUnitsGH) << "the volume record crossed the process boundary";
    }
}

TEST_F(DeviceEvents, AWrongPasswordLeavesTheLockedDriveClosedWithoutEvents) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kEventSerial, {"--password", "pw", "--locked", "--disk-letter", "G",
                                                    "--cd-letter", "H"}));
    ASSERT_EQ(window_->WaitForEvents(1, testsupport::kWindowFollowsMs).size(), 1u) << "the plug was announced";

    EXPECT_EQ(sdk_->AP_Login(Path64(DiskPath(kEventSerial)).bytes, PasswordField32("wrong").bytes), 0);
    // Asking for two events and getting one means that the whole wait passed with nothing after
    // the plug. The other tests for silence work the same way.
    EXPECT_EQ(window_->WaitForEvents(2, 1500).size(), 1u) << "nothing opened, nothing arrived";
    EXPECT_EQ(StatusBytes(DiskPath(kEventSerial)), 0x55FF) << "still locked";
}

TEST_F(DeviceEvents, UnlockingALockedDriveAnnouncesItsDiskVolumeOnce) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kEventSerial, {"--password", "pw", "--locked", "--disk-letter", "G",
                                                    "--cd-letter", "H"}));
    ASSERT_EQ(window_->WaitForEvents(1, testsupport::kWindowFollowsMs).size(), 1u) << "the plug was announced";

    const Path64 path(DiskPath(kEventSerial));
    EXPECT_EQ(sdk_->AP_Login(path.bytes, PasswordField32("pw").bytes), 1);
    std::vector<DeviceEvent> events = window_->WaitForEvents(2, testsupport::kWindowFollowsMs);
    ASSERT_EQ(events.size(), 2u) << "the opened volume was not announced";
    EXPECT_EQ(events[1].code, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    // The mask is 0x40 and not 0xC0. Unlocking brings in the volume on G, and the CD unit on H is
    // not announced again.
    EXPECT_EQ(events[1].unitMask, kDiskUnitG) << "only the disk unit's volume arrives";

    // A correct login to an open drive still returns 1. Only the change from locked to open is
    // announced, not the success of the call.
    EXPECT_EQ(sdk_->AP_Login(path.bytes, PasswordField32("pw").bytes), 1) << "open already";
    EXPECT_EQ(window_->WaitForEvents(3, 1500).size(), 2u) << "a login that changes nothing announces nothing";
}

TEST_F(DeviceEvents, LockingAnOpenDriveAnnouncesThatItsDiskVolumeWent) {
    ASSERT_NO_FATAL_FAILURE(
        AddDrive(kEventSerial, {"--password", "pw", "--disk-letter", "G", "--cd-letter", "H"}));
    ASSERT_EQ(window_->WaitForEvents(1, testsupport::kWindowFollowsMs).size(), 1u) << "the plug was announced";
    // The drive must really be open here. Locking a locked drive is silent, so the test would
    // otherwise fail for the wrong reason.
    ASSERT_EQ(ListedState(kEventSerial), "attached unlocked G H");

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"lock", kEventSerial}));
    std::vector<DeviceEvent> events = window_->WaitForEvents(2, testsupport::kWindowFollowsMs);
    ASSERT_EQ(events.size(), 2u) << "the hidden volume was not announced";
    EXPECT_EQ(events[1].code, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(events[1].unitMask, kDiskUnitG) << "only the disk unit's volume goes";

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"lock", kEventSerial}));
    EXPECT_EQ(window_->WaitForEvents(3, 1500).size(), 2u) << "locked already: no second removal";
}

TEST_F(DeviceEvents, LockingADetachedDriveAnnouncesNothing) {
    ASSERT_NO_FATAL_FAILURE(
        AddDrive(kEventSerial, {"--password", "pw", "--disk-letter", "G", "--cd-letter", "H"}, false));
    ASSERT_EQ(ListedState(kEventSerial), "detached unlocked G H");
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"lock", kEventSerial}));
    // The lock is stored although no event is sent, so the drive will be locked when it is next
    // plugged in.
    EXPECT_EQ(ListedState(kEventSerial), "detached locked G H");
    EXPECT_TRUE(window_->WaitForEvents(1, 1500).empty()) << "a detached drive had no volume to lose";
}

TEST_F(DeviceEvents, AResetOutlivesACallerThatUnloadsTheLibraryAtOnce) {
    ASSERT_NO_FATAL_FAILURE(
        AddDrive(kEventSerial, {"--password", "pw", "--disk-letter", "G", "--cd-letter", "H"}));
    ASSERT_EQ(window_->WaitForEvents(1, testsupport::kWindowFollowsMs).size(), 1u);
    // The reset starts in another process, so the removal and the arrival must reach this window
    // without any help from the library loaded here.
    ProcessResult probe = testsupport::RunBesideTest(L"jmusbdll_reset_probe.exe", {kEventSerial, "unload"});
    EXPECT_EQ(probe.exitCode, 0u) << probe.output << probe.errors;
    std::vector<DeviceEvent> events = window_->WaitForEvents(3, testsupport::kWindowFollowsMs);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].code, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(events[2].code, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    // The drive was added open, so attached and locked together show that the reset ran to its end
    // and did not stop halfway.
    EXPECT_EQ(ListedState(kEventSerial), "attached locked G H");
}

TEST_F(DeviceEvents, AResetWhoseProcessEndedIsFinishedByTheNextListing) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kEventSerial, {"--disk-letter", "G", "--cd-letter", "H"}));
    ProcessResult probe = testsupport::RunBesideTest(L"jmusbdll_reset_probe.exe", {kEventSerial, "exit"});
    ASSERT_EQ(probe.exitCode, 0u) << probe.output << probe.errors;
    char paths[jmusb::kPathTableEntries][jmusb::kPathBytes] = {};
    DWORD start = ::GetTickCount();
    int count = sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries);
    EXPECT_EQ(count, 0) << "detached by the reset";
    // The listing is called again and again because it is what finishes a reset whose process is
    // gone. It gives 0 until the drive is due back and then 2, the disk and CD paths of the one
    // drive. The time limit keeps a reset that never ends from hanging the test.
    while (count == 0 && ::GetTickCount() - start < testsupport::kWindowFollowsMs) {
        ::Sleep(200);
        count = sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries);
    }
    EXPECT_EQ(count, 2) << "the reset was never finished";
    // The removal may have been announced before the listing, or not at all: what came in a while.
    std::vector<DeviceEvent> events = window_->WaitForEvents(2, 10000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, static_cast<WPARAM>(DBT_DEVICEARRIVAL)) << "the return is announced";
}

}  // namespace
}  // namespace emutest
