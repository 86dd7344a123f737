#pragma once
// The controls of the main window's skin and what is shown in them: pages and their texts, the
// status line, the notice, the drive list's rows, the capacity figures, the password fields and
// the busy indication. It knows nothing of drives; the window tells it what to show.

#include "client/drives/DriveSession.h"
#include "client/operations/SecretText.h"
#include "duilib/UIlib.h"

#include <string>
#include <vector>

class PageView {
public:
    // Looks up the controls once the skin's controls exist. A control the skin lacks, or one of
    // another kind than expected, stays null and everything that would use it is skipped.
    void Attach(DuiLib::CPaintManagerUI& manager);

    // ---- Pages ---------------------------------------------------------------------------------------
    // Applies page `page`'s language texts (nothing for a page beyond 7).
    void ApplyPageTexts(unsigned page);
    void SelectPage(int page);
    [[nodiscard]] int CurrentPage() const;
    void SetStatusLine(const std::wstring& text);
    void SetNotice(const std::wstring& text);
    void ShowNoDeviceTexts();
    void ShowProductIcon();
    void SetVersionLine(const std::wstring& text);
    void SetCloseToolTip(const std::wstring& text);

    // ---- Drive list ----------------------------------------------------------------------------------
    void RemoveAllRows();
    // A new row from "DeviceItem.xml" showing `name`, tagged with its row number; false when no
    // row could be made or added.
    [[nodiscard]] bool CreateDriveRow(const std::wstring& name, int rowNumber);
    void SelectRow(int row);

    // ---- Capacity view -------------------------------------------------------------------------------
    void SetDriveName(const std::wstring& name);
    // The drive the locked and reset pages are about, by name, letter and identity key.
    void SetDriveIdentity(const std::wstring& text);
    void SetCapacityCaptions(const std::wstring& total, const std::wstring& used, const std::wstring& free);
    void SetFill(int value);

    // ---- Fields and buttons --------------------------------------------------------------------------
    // Reads a field's text into a buffer that wipes itself; empty for a missing field.
    void ReadSecret(const wchar_t* field, SecretText& text) const;
    void SetFieldText(const wchar_t* field, const wchar_t* text);
    void SetFieldMaxChar(const wchar_t* field, unsigned maxChar);
    void FocusField(const wchar_t* field);
    // Focus on the field with its whole text selected, so that typing replaces it.
    void FocusAndSelectAll(const wchar_t* field);
    void SetRemoveButtonEnabled(bool enabled);

    // ---- Drives trusted on this computer ------------------------------------------------------------
    // The unlock page's option: shown or not, and ticked or not.
    void ShowTrustOption(bool shown, bool checked);
    [[nodiscard]] bool TrustOptionChecked() const;
    // The unlock page's notice line; hidden when empty.
    void SetTrustNotice(const std::wstring& text);
    // The open drive's page's "forget" button.
    void ShowForgetButton(bool shown);

    // ---- Drives that lock with the computer ------------------------------------------------------------
    // The open drive's page's option: shown or not, and ticked or not.
    void ShowAutoLockOption(bool shown, bool checked);
    [[nodiscard]] bool AutoLockOptionChecked() const;
    // The note of a drive that stayed open, on the open drive's page (4) or the unlock page (5);
    // hidden when empty.
    void SetStayedOpenNotice(unsigned page, const std::wstring& text);
    // While a job runs on the drive, the controls that would act on it are unavailable (screen
    // readers say so): during a reset also the list and every way off the reset page; during
    // an unlock (or another password job, or a lock) the buttons that call the drive. With
    // neither, all are available again.
    void HoldDriveControls(bool resetRuns, bool unlockRuns);
    void SetResetButtonEnabled(bool enabled);
    void ShowResetBusy(bool busy);
    // One frame of the busy indicator's pulse; frames repeat.
    void SetResetBusyFrame(int frame);

    // ---- Set by the organisation ----------------------------------------------------------------------
    // A control the organisation's policies decide: unavailable while `set` (screen readers say
    // so), its tooltip and accessible description "set by your organisation"; available again
    // when not, unless a running job holds it.
    void SetByOrganisation(const wchar_t* control, bool set);
    // The locked drive's page says that resets are turned off; hidden when not.
    void ShowResetPolicyNotice(bool shown);

private:
    [[nodiscard]] bool IsSetByOrganisation(const wchar_t* control) const;
    [[nodiscard]] DuiLib::CControlUI* PageTextControl(const wchar_t* name) const;
    [[nodiscard]] DuiLib::CEditUI* Field(const wchar_t* name) const;

    DuiLib::CPaintManagerUI* manager_ = nullptr;
    bool heldForReset_ = false;
    bool heldForUnlock_ = false;
    // The controls the organisation's policies hold unavailable now.
    std::vector<std::wstring> setByOrganisation_;
    DuiLib::CListUI* contactList_ = nullptr;
    DuiLib::CLabelUI* findDevice_ = nullptr;
    DuiLib::CTabLayoutUI* tabMain_ = nullptr;
    DuiLib::CButtonUI* closeButton_ = nullptr;
    DuiLib::CLabelUI* deviceNameLabel_ = nullptr;
    DuiLib::CLabelUI* deviceNameManagerLabel_ = nullptr;
    DuiLib::CLabelUI* loginDriveLabel_ = nullptr;
    DuiLib::CLabelUI* resetDriveLabel_ = nullptr;
    DuiLib::CLabelUI* totalSizeManagerLabel_ = nullptr;
    DuiLib::CLabelUI* usedSizeManagerLabel_ = nullptr;
    DuiLib::CLabelUI* surplusSizeManagerLabel_ = nullptr;
    DuiLib::CLabelUI* totalSizeLabel_ = nullptr;
    DuiLib::CLabelUI* usedSizeLabel_ = nullptr;
    DuiLib::CLabelUI* surplusSizeLabel_ = nullptr;
    DuiLib::CControlUI* resetBusyIndicator_ = nullptr;
    DuiLib::CLabelUI* resetBusyText_ = nullptr;
    DuiLib::CButtonUI* formattingButton_ = nullptr;
    DuiLib::CEditUI* loginEdit_ = nullptr;
    DuiLib::CLabelUI* productVersion_ = nullptr;
    DuiLib::CButtonUI* deleteConfirmButton_ = nullptr;
    DuiLib::CLabelUI* noticeLabel_ = nullptr;
    DuiLib::CSliderUI* slider_ = nullptr;
    DuiLib::CSliderUI* sliderManager_ = nullptr;
};
