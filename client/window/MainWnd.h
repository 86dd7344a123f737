#pragma once
// The client's only window: the drive list, the eight pages of "TabMain" and the status line.

#include "common/DriveManager.h"
#include "common/DriveRecord.h"
#include "duilib/UIlib.h"

#include <cstdint>
#include <string>

// Messages with which the unlock and reset workers report their results.
inline constexpr UINT WM_RESET_DONE = 2026;
inline constexpr UINT WM_LOGIN_OK = 2027;
inline constexpr UINT WM_LOGIN_FAIL = 2028;
inline constexpr UINT WM_RESET_FAIL = 2029;

// Pages of "TabMain", in skin order.
enum MainPage : int {
    kPageNotice = 0,
    kPageNoPassword = 1,
    kPageSetPassword = 2,
    kPageChangePassword = 3,
    kPageUnlocked = 4,
    kPageLocked = 5,
    kPageReset = 6,
    kPageRemovePassword = 7,
};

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
    [[nodiscard]] DuiLib::CControlUI* CreateDriveRow();
    void QueryDriveSpace(const std::string& letters);
    void RefreshCapacityView();

    // ---- Operations of the password, reset, service-guard and device-change work -------------------
    void OnCreatePassword();
    void OnUnlock();
    void OnRemovePassword();
    void OnChangePassword();
    void FilterPasswordInput();
    void OnStartReset();
    void CheckServer();
    void OnDeviceArrival();
    void OnDeviceRemoval();

    void Notify(DuiLib::TNotifyUI& msg) override;

    // ---- Fields ------------------------------------------------------------------------------------
    // Controls looked up once in Init; null when the skin lacks one (every use checks).
    DuiLib::CListUI* contactList = nullptr;
    DuiLib::CLabelUI* findDevice = nullptr;
    DuiLib::CTabLayoutUI* tabMain = nullptr;
    DuiLib::CButtonUI* closeButton = nullptr;
    DuiLib::CLabelUI* deviceNameLabel = nullptr;
    DuiLib::CLabelUI* deviceNameManagerLabel = nullptr;
    DuiLib::CLabelUI* totalSizeManagerLabel = nullptr;
    DuiLib::CLabelUI* usedSizeManagerLabel = nullptr;
    DuiLib::CLabelUI* surplusSizeManagerLabel = nullptr;
    DuiLib::CLabelUI* totalSizeLabel = nullptr;
    DuiLib::CLabelUI* usedSizeLabel = nullptr;
    DuiLib::CLabelUI* surplusSizeLabel = nullptr;
    DuiLib::CControlUI* resetBusyIndicator = nullptr;
    DuiLib::CLabelUI* resetBusyText = nullptr;
    DuiLib::CButtonUI* formattingButton = nullptr;
    DuiLib::CEditUI* loginEdit = nullptr;
    DuiLib::CLabelUI* productVersion = nullptr;
    DuiLib::CButtonUI* deleteConfirmButton = nullptr;
    DuiLib::CLabelUI* noticeLabel = nullptr;

    DriveRecordList records;
    DriveManager* driveManager = nullptr;
    char rememberedKey[42] = {};
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    std::string deviceName;
    int selectedDrive = 0;
    int selectedRow = 0;
    int driveLocked = 0;
    int cdromSeen = 0;

protected:
    LPCWSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFile() override;
    void Init() override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void LookUpControls();
    void ApplyPageTexts(unsigned page);
    [[nodiscard]] DuiLib::CControlUI* PageTextControl(const wchar_t* name) const;
    void SetStatusLine(const std::wstring& text);
    void SetEditText(const wchar_t* name, LPCWSTR text);
};
