#pragma once
// The client's only window: the drive list, the eight pages of "TabMain" and the status line.
// What it knows of the drives is its DriveSession; what it shows is its PageView. Its features
// own their state and work: the drive list (client/drives), the password pages
// (client/password), the reset page (client/reset), the option to lock the drives with the
// computer (client/pages/AutoLockOption.h) and the service guard (client/guard). The
// window routes clicks, timers, device changes and job results to them, and shows the page that
// fits the selected drive.

#include "base/Win32Handles.h"
#include "client/drives/DriveSession.h"
#include "client/drives/DriveTarget.h"
#include "client/guard/ServiceGuard.h"
#include "client/operations/AutoLockSettings.h"
#include "client/operations/DriveAnnouncement.h"
#include "client/operations/DriveOperations.h"
#include "client/pages/AutoLockOption.h"
#include "client/pages/DriveList.h"
#include "client/pages/LockAction.h"
#include "client/pages/PageHost.h"
#include "client/pages/PasswordPages.h"
#include "client/pages/ResetPage.h"
#include "client/ui/JobRunner.h"
#include "client/ui/PageView.h"
#include "client/ui/WorkerMessages.h"
#include "common/DriveManager.h"
#include "duilib/UIlib.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

class CMainWnd : public DuiLib::WindowImplBase, private PageHost {
public:
    // The class other front ends find the window by, to tell it of their changes.
    static constexpr const wchar_t* kClassName = kClientWindowClass;

    CMainWnd();
    // Public so that start-up can release an object whose window was never created; a window
    // that exists releases its object itself, in OnFinalMessage.
    ~CMainWnd() override;

    // ---- Screens ---------------------------------------------------------------------------------
    // Pages 0..7: texts, the page's own work, then the page is selected. Larger numbers do nothing.
    void ShowPage(unsigned page) override;
    // Shows the page that fits the lock state of `selectedDrive`.
    void RefreshStatus();
    // Built-in no-device title and message, page 0.
    void ShowNoDeviceTexts();
    // A modal message box owned by the window, captioned "MessageBoxPrompts", with OK.
    int ShowPrompt(const std::wstring& text) override;
    // The same with Yes and No; IDYES or IDNO.
    int ShowQuestion(const std::wstring& text) override;

    // ---- Drive list and capacity view --------------------------------------------------------------
    // The drive list's own (see client/pages/DriveList.h).
    void FillDriveList() { driveList_.FillDriveList(); }
    void RefreshCapacityView() override { driveList_.RefreshCapacityView(); }

    // ---- Service guard, device changes and worker results -------------------------------------------
    // The service guard's check over the drives listed now (see client/guard/ServiceGuard.h).
    void CheckServer();
    // Device changes are handled one after the other, in the order they came: an attach first
    // waits 1500 ms on a timer (the window stays responsive), and changes that come meanwhile
    // wait for its end.
    void HandleDeviceChanges();
    void OnDeviceArrival();
    void OnArrivalSettled();
    void OnDeviceRemoval();
    // The results of ended jobs, each handled in turn (posted as 2026 to 2029).
    void TakeJobResults();

    void Notify(DuiLib::TNotifyUI& msg) override;

    // The store of drives trusted on this computer, instead of the one chosen at construction
    // (the account's own, or none when the client runs as another account than the session's);
    // null turns the feature off. Before the window is created.
    void UseTrustedPasswords(std::shared_ptr<const trust::TrustedPasswords> store);
    // Where the setting to lock the drives with the computer, the notes of drives that stayed
    // open and the marks of drives locked then are kept, instead of this computer's. Before the
    // window is created.
    void UseAutoLockSettings(std::shared_ptr<const auto_lock::AutoLockSettings> settings);

    // What the window knows of the drives, to read.
    [[nodiscard]] const DriveSession& session() const noexcept { return session_; }
    // Whether an attached drive's volumes are still being given their moment before it is shown.
    [[nodiscard]] bool WaitingForArrivedVolumes() const noexcept { return arrivalSettling_; }

protected:
    LPCWSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFile() override;
    void Init() override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    // Counts the handlers on this window's stack: a close asked for inside a nested loop (a
    // message box) waits until they have returned, so the object outlives every one of them.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    // The two-drive notice on page 0; the list keeps its rows.
    void ShowSeveralDrivesNotice();
    // The selected drive's state page, its row in a list filled from the same listing, and the
    // service check.
    void RefreshSelectedDrive();
    // Whether the page shown was shown for the selected drive and still fits its state.
    [[nodiscard]] bool ShownPageStillFits();
    // A page that still fits stays, with what was typed there; its figures and what it offers
    // follow the drive.
    void KeepShownPage();
    // The drives read again after another program (or a job of this window) changed one: the
    // list and the selected drive's page follow, keeping a page that still fits its state.
    void FollowDrives() override;
    void ShowDriveAfresh() override;
    // Both: a listing, then the selected drive's page, kept when `keepFittingPage` and it fits.
    void ReadDrivesAgain(bool keepFittingPage);
    // Another front end changed a drive, or the window became active: the drives are read again
    // now, or once the running job has ended.
    void OnDriveChangeAnnounced();
    // A copy of the selected drive's path and identity, taken when an operation starts.
    [[nodiscard]] DriveTarget SelectedDriveSnapshot() const override { return driveList_.SelectedDriveSnapshot(); }
    [[nodiscard]] std::string ShownDriveKey() const override { return session_.selectedKey; }
    void JobsChanged() override { HoldControlsForJobs(); }
    void CloseWindow() override { Close(IDCLOSE); }
    // Controls that would act on a drive while a job runs on it are unavailable.
    void HoldControlsForJobs();

    static constexpr UINT_PTR kSettleTimerId = 0x7E6;

    DriveManager* driveManager_ = nullptr;
    // The account's sealed copies, when the client runs as the session's own user; the pages show
    // them and the operations keep them.
    std::shared_ptr<const trust::TrustedPasswords> trusted_;
    // This computer's setting to lock the drives with it, and its notes and marks of the drives.
    std::shared_ptr<const auto_lock::AutoLockSettings> autoLockSettings_;
    // Every action on a drive; none without the SDK.
    std::optional<DriveOperations> operations_ = OperationsOn(driveManager_);
    [[nodiscard]] static std::optional<DriveOperations> OperationsOn(const DriveManager* manager);
    [[nodiscard]] const DriveOperations* operations() const noexcept { return operations_ ? &*operations_ : nullptr; }
    // An announcement came while a job ran: the drives are read again once it has ended.
    bool followAfterJobs_ = false;
    // The person went to another program since the window opened: coming back reads the drives.
    bool leftForAnotherProgram_ = false;
    // The identity key of the drive the shown page was shown for.
    std::string pageKey_;
    // Handlers of this window on the stack, and a close asked for while one was nested.
    int handlerDepth_ = 0;
    bool closeWhenUnwound_ = false;
    bool deleteWhenUnwound_ = false;
    // Device changes not handled yet, oldest first (true: an attach); an attach settling; a
    // handling of them on the stack (a message box inside one may let another change in).
    std::deque<bool> deviceChanges_;
    bool arrivalSettling_ = false;
    bool handlingDeviceChanges_ = false;
    DriveSession session_;
    PageView view_;
    DriveList driveList_{session_, view_, driveManager_};
    ServiceGuard serviceGuard_;
    PasswordPages passwords_{*this, view_, jobs_, operations()};
    ResetPage resetPage_{*this, view_, jobs_, operations()};
    LockAction lock_{*this, jobs_, operations()};
    AutoLockOption autoLock_{*this, view_};
    // Last: its jobs end before anything they use goes.
    JobRunner jobs_;
};
