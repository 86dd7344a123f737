#pragma once
// The client's only window: the drive list, the eight pages of "TabMain" and the status line.
// What it knows of the drives is its DriveSession; what it shows is its PageView.

#include "client/window/DriveSession.h"
#include "client/window/PageView.h"
#include "client/window/WorkerMessages.h"
#include "common/DriveManager.h"
#include "duilib/UIlib.h"

#include <string>

class CMainWnd : public DuiLib::WindowImplBase {
public:
    static constexpr const wchar_t* kClassName = L"VelquoraSSD";
    static constexpr const char* kDeviceName = "VELQUORA SSD";

    CMainWnd();
    // Public so that start-up can release an object whose window was never created; a window
    // that exists releases its object itself, in OnFinalMessage.
    ~CMainWnd() override;

    // ---- Screens ---------------------------------------------------------------------------------
    // Pages 0..7: texts, the page's own work, then the page is selected. Larger numbers do nothing.
    void ShowPage(unsigned page);
    // Shows the page that fits the lock state of `selectedDrive`.
    void RefreshStatus();
    // Built-in no-device title and message, page 0.
    void ShowNoDeviceTexts();
    // A modal message box owned by the window, captioned "MessageBoxPrompts", with OK.
    int ShowPrompt(const std::wstring& text);

    // ---- Drive list and capacity view --------------------------------------------------------------
    void FillDriveList();
    void QueryDriveSpace(const std::string& letters);
    // A record's volume: its space figures, and whether its letter is a CD-ROM volume.
    void MeasureRecordVolume(const DriveRecord& record);
    void RefreshCapacityView();

    // ---- Password operations -------------------------------------------------------------------------
    void OnCreatePassword();
    void OnUnlock();
    void OnRemovePassword();
    void OnChangePassword();
    void FilterPasswordInput();

    // ---- Reset, service guard, device changes and worker results ------------------------------------
    void OnStartReset();
    void CheckServer();
    void OnDeviceArrival();
    void OnDeviceRemoval();
    void OnLoginSucceeded();
    void OnLoginFailed();
    void OnResetDone();
    void OnResetFailed();

    void Notify(DuiLib::TNotifyUI& msg) override;

    // What the window knows of the drives, to read.
    [[nodiscard]] const DriveSession& session() const noexcept { return session_; }

protected:
    LPCWSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFile() override;
    void Init() override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    // The two-drive notice on page 0; the list keeps its rows.
    void ShowSeveralDrivesNotice();
    // The selected drive's state page, its row in a list filled anew, and the service check.
    void RefreshSelectedDrive();
    // A copy of the selected drive's path and identity, taken when an operation starts.
    [[nodiscard]] DriveManager::WorkerDrive SelectedDriveSnapshot() const;
    // A password that cannot reach the drive as typed: the message, and the field to correct.
    void RefusePassword(const wchar_t* field);

    DriveManager* driveManager_ = nullptr;
    DriveSession session_;
    PageView view_;
};
