#pragma once
// The client's only window: the drive list, the eight pages of "TabMain" and the status line.
// What it knows of the drives is its DriveSession; what it shows is its PageView.

#include "client/guard/ServiceGuard.h"
#include "client/password/PasswordPages.h"
#include "client/drives/DriveTarget.h"
#include "client/window/DriveSession.h"
#include "client/window/JobRunner.h"
#include "client/window/PageView.h"
#include "client/window/WorkerMessages.h"
#include "base/Win32Handles.h"
#include "common/DriveManager.h"
#include "duilib/UIlib.h"

#include <deque>
#include <string>

struct ResetOutcome;

class CMainWnd : public DuiLib::WindowImplBase, private PasswordPagesHost {
public:
    static constexpr const wchar_t* kClassName = L"VelquoraSSD";
    static constexpr const char* kDeviceName = "VELQUORA SSD";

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
    int ShowQuestion(const std::wstring& text);

    // ---- Drive list and capacity view --------------------------------------------------------------
    void FillDriveList();
    void QueryDriveSpace(const std::string& letters);
    // A record's volume: its space figures, and whether its letter is a CD-ROM volume.
    void MeasureRecordVolume(const DriveRecord& record);
    void RefreshCapacityView() override;

    // ---- Reset, service guard, device changes and worker results ------------------------------------
    void OnStartReset();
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
    [[nodiscard]] DriveTarget SelectedDriveSnapshot() const override;
    // What else the password pages ask of the window.
    [[nodiscard]] std::string ShownDriveKey() const override { return session_.selectedKey; }
    [[nodiscard]] bool ResetRunning() const override { return resetRunning_; }
    void DriveOpened() override { session_.driveLocked = 0; }
    void JobsChanged() override { HoldControlsForJobs(); }
    // A listing of the window's own into `session_.records`, the selection following its drive.
    void ListDrives();
    // What a reset job's end does to the window.
    void OnResetEnded(const ResetOutcome& outcome);
    // Controls that would act on a drive while a job runs on it are unavailable.
    void HoldControlsForJobs();
    // The busy indicator pulses while a reset runs, so that a person sees that work goes on.
    void StartBusyAnimation();
    void AdvanceBusyAnimation();
    // Busy indicator and text hidden, animation stopped, "formatting_btn" enabled.
    void EndResetIndication();
    // After a reset's end: a close that was asked for while it ran now happens.
    void CloseIfAskedDuringReset();

    static constexpr UINT_PTR kBusyTimerId = 0x7E5;
    static constexpr UINT_PTR kSettleTimerId = 0x7E6;
    static constexpr UINT kBusyFrameMs = 80;

    DriveManager* driveManager_ = nullptr;
    // A reset job of this window runs (from its start until its result was handled).
    bool resetRunning_ = false;
    // The identity key of a drive that a reset erased without giving it its new volume: its
    // page is the reset page, from which the owner finishes the reset.
    std::string unfinishedResetKey_;
    // Handlers of this window on the stack, and a close asked for while one was nested.
    int handlerDepth_ = 0;
    bool closeWhenUnwound_ = false;
    bool deleteWhenUnwound_ = false;
    // Device changes not handled yet, oldest first (true: an attach); an attach settling; a
    // handling of them on the stack (a message box inside one may let another change in).
    std::deque<bool> deviceChanges_;
    bool arrivalSettling_ = false;
    bool handlingDeviceChanges_ = false;
    // Set on every device arrival: a reset job waiting for its drive looks at once.
    base::UniqueHandle deviceArrived_{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // The window was asked to close while the reset ran; it closes once the job has ended.
    bool closeAfterReset_ = false;
    int busyFrame_ = 0;
    DriveSession session_;
    PageView view_;
    ServiceGuard serviceGuard_;
    PasswordPages passwords_{*this, view_, jobs_, driveManager_};
    // Last: its jobs end before anything they use goes.
    JobRunner jobs_;
};
