#pragma once
// The client's only window: the drive list, the eight pages of "TabMain" and the status line.
// What it knows of the drives is its DriveSession; what it shows is its PageView. Its features
// own their state and work: the drive list (client/drives), the password pages
// (client/password), the reset page (client/reset) and the service guard (client/guard). The
// window routes clicks, timers, device changes and job results to them, and shows the page that
// fits the selected drive.

#include "client/pages/DriveList.h"
#include "client/drives/DriveTarget.h"
#include "client/guard/ServiceGuard.h"
#include "client/pages/LockAction.h"
#include "client/pages/PasswordPages.h"
#include "client/pages/ResetPage.h"
#include "client/drives/DriveSession.h"
#include "client/ui/JobRunner.h"
#include "client/ui/PageView.h"
#include "client/ui/WorkerMessages.h"
#include "base/Win32Handles.h"
#include "common/DriveManager.h"
#include "duilib/UIlib.h"

#include <deque>
#include <string>

class CMainWnd : public DuiLib::WindowImplBase,
                 private PasswordPagesHost,
                 private ResetPageHost,
                 private LockActionHost {
public:
    static constexpr const wchar_t* kClassName = L"VelquoraSSD";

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
    void UseTrustedPasswords(std::shared_ptr<const trust::TrustedPasswords> store) {
        passwords_.SetTrustedPasswords(std::move(store));
    }

    // What the window knows of the drives, to read.
    [[nodiscard]] const DriveSession& session() const noexcept { return session_; }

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
    // The selected drive's state page, its row in a list filled anew, and the service check.
    void RefreshSelectedDrive();
    // A copy of the selected drive's path and identity, taken when an operation starts.
    [[nodiscard]] DriveTarget SelectedDriveSnapshot() const override { return driveList_.SelectedDriveSnapshot(); }
    // What else the password pages and the reset page ask of the window.
    [[nodiscard]] std::string ShownDriveKey() const override { return session_.selectedKey; }
    // A lock holds the drive as a reset does: no password job starts and no reset meanwhile.
    [[nodiscard]] bool ResetRunning() const override { return resetPage_.running() || lock_.running(); }
    [[nodiscard]] bool PasswordJobRunning() const override { return passwords_.running() || lock_.running(); }
    [[nodiscard]] bool OtherDriveJobRunning() const override { return resetPage_.running() || passwords_.running(); }
    [[nodiscard]] bool CdromSeen() const override { return session_.cdromSeen != 0; }
    void ShowDrive(const std::string& key) override;
    void DriveOpened() override { session_.driveLocked = 0; }
    void DrivePasswordErased(const std::string& key) override { passwords_.ForgetDrive(key); }
    void JobsChanged() override { HoldControlsForJobs(); }
    void DriveLockedHere(const std::string& key) override { passwords_.KeepLocked(key); }
    void CloseWindow() override { Close(IDCLOSE); }
    // Controls that would act on a drive while a job runs on it are unavailable.
    void HoldControlsForJobs();

    static constexpr UINT_PTR kSettleTimerId = 0x7E6;

    DriveManager* driveManager_ = nullptr;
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
    PasswordPages passwords_{*this, view_, jobs_, driveManager_};
    ResetPage resetPage_{*this, view_, jobs_, driveManager_};
    LockAction lock_{*this, jobs_, driveManager_};
    // Last: its jobs end before anything they use goes.
    JobRunner jobs_;
};
