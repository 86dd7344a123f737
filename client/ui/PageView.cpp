/*
 * Finds the controls of a DuiLib skin by name and writes texts, visibility, enabled states and
 * figures into them for the window that drives it. Attach comes first: it stores the manager and
 * pointers to the controls used often, while the rest are looked up by name at each call. A
 * missing control makes the call that needs it do nothing or give an empty answer. Two pieces of
 * state outlast a call and are combined when buttons are enabled: which kind of job holds the
 * controls, and which controls a policy holds.
 */
#include "client/ui/PageView.h"

#include "client/text/LanguageFile.h"
#include "client/text/NoDeviceTexts.h"
#include "client/text/PageTexts.h"

#include <cwchar>

using namespace DuiLib;

namespace {

// The dynamic_cast also passes a null from FindControl through, so callers have a single null test
// for both a missing control and one of the wrong kind.
template <typename Control>
Control* FindAs(CPaintManagerUI& manager, const wchar_t* name) {
    // A control of another kind than the window expects counts as missing.
    return dynamic_cast<Control*>(manager.FindControl(name));
}

void SetTextOf(CControlUI* control, const std::wstring& text) {
    if (control != nullptr) {
        control->SetText(text.c_str());
    }
}

// The skin's accessible names are language keys.
std::wstring AccessibleNameFromLanguage(const wchar_t* key) {
    // A plain function without a view pointer, so the resolver that Attach hands over does not
    // depend on this object's lifetime.
    return GetLangText(key);
}

}  // namespace

// The pointers stored here are borrowed from the skin, so nothing here deletes them, and they are
// good only as long as those controls exist. Calling it again replaces every pointer, but leaves
// the job and policy marks as they were.
void PageView::Attach(CPaintManagerUI& manager) {
    manager_ = &manager;
    SetAccessibleNameResolver(&AccessibleNameFromLanguage);
    contactList_ = FindAs<CListUI>(manager, L"ContactList");
    findDevice_ = FindAs<CLabelUI>(manager, L"find_device");
    tabMain_ = FindAs<CTabLayoutUI>(manager, L"TabMain");
    closeButton_ = FindAs<CButtonUI>(manager, L"closebtn");
    deviceNameLabel_ = FindAs<CLabelUI>(manager, L"DeviceName");
    deviceNameManagerLabel_ = FindAs<CLabelUI>(manager, L"DeviceName_manager");
    loginDriveLabel_ = FindAs<CLabelUI>(manager, L"login_drive");
    resetDriveLabel_ = FindAs<CLabelUI>(manager, L"reset_drive");
    totalSizeManagerLabel_ = FindAs<CLabelUI>(manager, L"TotalSize_Manager");
    usedSizeManagerLabel_ = FindAs<CLabelUI>(manager, L"UsedSize_Manager");
    surplusSizeManagerLabel_ = FindAs<CLabelUI>(manager, L"SurplusSize_Manager");
    totalSizeLabel_ = FindAs<CLabelUI>(manager, L"TotalSize");
    usedSizeLabel_ = FindAs<CLabelUI>(manager, L"UsedSize");
    surplusSizeLabel_ = FindAs<CLabelUI>(manager, L"SurplusSize");
    // Kept as the base control type, since only SetVisible and SetBkImage are called on it; a skin
    // may use any kind of control here.
    resetBusyIndicator_ = manager.FindControl(L"Decive_Ringer");
    resetBusyText_ = FindAs<CLabelUI>(manager, L"Decive_Ringer_Info");
    formattingButton_ = FindAs<CButtonUI>(manager, L"formatting_btn");
    loginEdit_ = FindAs<CEditUI>(manager, L"login_edit");
    productVersion_ = FindAs<CLabelUI>(manager, L"Product_Version");
    deleteConfirmButton_ = FindAs<CButtonUI>(manager, L"delete_confirm_btn");
    noticeLabel_ = FindAs<CLabelUI>(manager, L"No_FindDevice");
    slider_ = FindAs<CSliderUI>(manager, L"slider_operator_size");
    sliderManager_ = FindAs<CSliderUI>(manager, L"slider_operator_size_Manager");
}

// ---- Pages -----------------------------------------------------------------------------------------

CControlUI* PageView::PageTextControl(const wchar_t* name) const {
    // The notice label and the capacity captions are held; other page controls are looked up.
    struct Held {
        const wchar_t* name;
        CControlUI* control;
    };
    // Built on each call, so it carries the pointers of the latest Attach. A name found in this
    // table returns its held pointer even when that is null: a control Attach rejected for its
    // kind is not fetched again through the manager below.
    const Held held[] = {
        {L"No_FindDevice", noticeLabel_},           {L"TotalSize", totalSizeLabel_},
        {L"UsedSize", usedSizeLabel_},              {L"SurplusSize", surplusSizeLabel_},
        {L"TotalSize_Manager", totalSizeManagerLabel_}, {L"UsedSize_Manager", usedSizeManagerLabel_},
        {L"SurplusSize_Manager", surplusSizeManagerLabel_},
    };
    for (const Held& item : held) {
        if (std::wcscmp(item.name, name) == 0) {
            return item.control;
        }
    }
    return manager_ != nullptr ? manager_->FindControl(name) : nullptr;
}

// Walks the page's rows, each naming a control, a language key and the property to set. A row
// whose control is absent is skipped and the others still apply.
void PageView::ApplyPageTexts(unsigned page) {
    // The capacity captions are read first, for whichever page.
    const std::wstring totalText = GetLangText(L"TIPS_Info_Total_Space");
    const std::wstring usedText = GetLangText(L"TIPS_Info_Used_Space");
    const std::wstring freeText = GetLangText(L"TIPS_Info_Free_Space");

    for (const PageTextRow& row : PageTextRows(page)) {
        CControlUI* control = PageTextControl(row.control);
        if (control == nullptr) {
            continue;
        }
        // Stays empty for a row without a key, so such a row clears its control's text or tip
        // instead of leaving the previous page's words there.
        std::wstring text;
        if (row.key != nullptr) {
            if (std::wcscmp(row.key, L"TIPS_Info_Total_Space") == 0) {
                text = totalText;
            } else if (std::wcscmp(row.key, L"TIPS_Info_Used_Space") == 0) {
                text = usedText;
            } else if (std::wcscmp(row.key, L"TIPS_Info_Free_Space") == 0) {
                text = freeText;
            } else {
                text = GetLangText(row.key);
            }
        }
        switch (row.property) {
            case TextProperty::Text:
            case TextProperty::Emptied:
                control->SetText(text.c_str());
                break;
            case TextProperty::Tip:
                // Only edits have a tip value; a tip row that names another kind of control
                // changes nothing.
                if (auto* edit = dynamic_cast<CEditUI*>(control)) {
                    edit->SetTipValue(text.c_str());
                }
                break;
        }
    }
}

void PageView::SelectPage(int page) {
    if (tabMain_ != nullptr) {
        tabMain_->SelectItem(page);
    }
}

// Gives -1 when the skin has no tab control, so a caller must not use the result as a page index
// unchecked.
int PageView::CurrentPage() const {
    return tabMain_ != nullptr ? tabMain_->GetCurSel() : -1;
}

void PageView::SetStatusLine(const std::wstring& text) {
    if (findDevice_ != nullptr) {
        findDevice_->SetText(text.c_str());
        // The tooltip repeats the line's text, so both are set together; changing one alone would
        // leave the old status showing on hover.
        findDevice_->SetToolTip(text.c_str());
    }
}

void PageView::SetNotice(const std::wstring& text) { SetTextOf(noticeLabel_, text); }

// Both texts are in place before the notice page is selected, so the page does not come up with an
// earlier notice.
void PageView::ShowNoDeviceTexts() {
    NoDeviceTexts texts = NoDeviceTextsFor(GetUiLanguage());
    SetStatusLine(texts.title);
    SetNotice(texts.message);
    SelectPage(kPageNotice);
}

void PageView::ShowProductIcon() {
    if (manager_ != nullptr) {
        if (CControlUI* icon = manager_->FindControl(L"productIcon")) {
            icon->SetVisible(true);
        }
    }
}

void PageView::SetVersionLine(const std::wstring& text) { SetTextOf(productVersion_, text); }

void PageView::SetCloseToolTip(const std::wstring& text) {
    if (closeButton_ != nullptr) {
        closeButton_->SetToolTip(text.c_str());
    }
}

// ---- Drive list --------------------------------------------------------------------------------------

void PageView::RemoveAllRows() {
    if (contactList_ != nullptr) {
        contactList_->RemoveAll();
    }
}

// Builds the row, fills it, tags it and only then adds it to the list, so a failure at any step
// leaves no half-made row behind.
bool PageView::CreateDriveRow(const std::wstring& name, int rowNumber) {
    if (manager_ == nullptr || contactList_ == nullptr) {
        return false;
    }
    CDialogBuilder builder;
    CControlUI* row = builder.Create(L"DeviceItem.xml", nullptr, nullptr, manager_, nullptr);
    if (row == nullptr) {
        return false;
    }
    // Searched below the new row only: the window has a label of the same name, "DeviceName",
    // which a search of the whole skin could return instead.
    if (CControlUI* label = manager_->FindSubControlByName(row, L"DeviceName")) {
        label->SetText(name.c_str());
        label->SetToolTip(name.c_str());
    }
    // The tag ties the row to the caller's numbering; it is stored as given and not derived from
    // the row's position in the list.
    row->SetTag(static_cast<UINT_PTR>(rowNumber));
    // Until Add succeeds the row belongs to this function, so a refused row is deleted here; after
    // success the list holds it and it must not be deleted.
    if (!contactList_->Add(row)) {
        delete row;
        return false;
    }
    return true;
}

void PageView::SelectRow(int row) {
    if (contactList_ != nullptr) {
        contactList_->SelectItem(row, false);
    }
}

// ---- Capacity view ---------------------------------------------------------------------------------

void PageView::SetDriveName(const std::wstring& name) {
    SetTextOf(deviceNameLabel_, name);
    SetTextOf(deviceNameManagerLabel_, name);
}

void PageView::SetDriveIdentity(const std::wstring& text) {
    SetTextOf(loginDriveLabel_, text);
    SetTextOf(resetDriveLabel_, text);
}

// Each figure goes to two labels, one per capacity view. ApplyPageTexts can write these same
// labels with bare captions, so whichever of the two runs last is what the user sees.
void PageView::SetCapacityCaptions(const std::wstring& total, const std::wstring& used, const std::wstring& free) {
    SetTextOf(totalSizeLabel_, total);
    SetTextOf(usedSizeLabel_, used);
    SetTextOf(surplusSizeLabel_, free);
    SetTextOf(totalSizeManagerLabel_, total);
    SetTextOf(usedSizeManagerLabel_, used);
    SetTextOf(surplusSizeManagerLabel_, free);
}

void PageView::SetFill(int value) {
    if (slider_ != nullptr) {
        slider_->SetValue(value);
    }
    if (sliderManager_ != nullptr) {
        sliderManager_->SetValue(value);
    }
}

// ---- Fields and buttons -----------------------------------------------------------------------------

CEditUI* PageView::Field(const wchar_t* name) const {
    if (std::wcscmp(name, L"login_edit") == 0) {
        return loginEdit_;
    }
    return manager_ != nullptr ? FindAs<CEditUI>(*manager_, name) : nullptr;
}

void PageView::ReadSecret(const wchar_t* field, SecretText& text) const {
    // Cleared before the lookup, so a missing field gives an empty text and not what the caller's
    // buffer held before.
    text.Clear();
    if (CEditUI* edit = Field(field)) {
        // The edit writes straight into the caller's buffer and SetLength records how much it
        // wrote, so this function makes no string copy of the secret.
        text.SetLength(edit->ReadText(text.buffer(), SecretText::capacity() + 1));
    }
}

void PageView::SetFieldText(const wchar_t* field, const wchar_t* text) {
    if (CEditUI* edit = Field(field)) {
        edit->SetText(text);
    }
}

void PageView::SetFieldMaxChar(const wchar_t* field, unsigned maxChar) {
    if (CEditUI* edit = Field(field)) {
        edit->SetMaxChar(maxChar);
    }
}

void PageView::FocusField(const wchar_t* field) {
    if (CEditUI* edit = Field(field)) {
        edit->SetFocus();
    }
}

void PageView::FocusAndSelectAll(const wchar_t* field) {
    if (CEditUI* edit = Field(field)) {
        edit->SetFocus();
        edit->SetSelAll();
    }
}

void PageView::SetRemoveButtonEnabled(bool enabled) {
    if (deleteConfirmButton_ != nullptr) {
        deleteConfirmButton_->SetEnabled(enabled);
    }
}

// Derives each button's state from both job flags and the policy list. With only an unlock
// running, the calling buttons go off while the leaving buttons and the list stay on; with a reset
// running, all of them go off. When the last job ends, every button not held by a policy is
// enabled, so a page rule that wants one disabled has to be applied after this call.
void PageView::HoldDriveControls(bool resetRuns, bool unlockRuns) {
    // Only a change of the jobs touches the controls: without one, each keeps what the pages'
    // own rules made of it.
    if (manager_ == nullptr || (resetRuns == heldForReset_ && unlockRuns == heldForUnlock_)) {
        return;
    }
    // Recorded only once a manager exists: a call before Attach returns above and leaves no mark,
    // so the same call made later still takes effect.
    heldForReset_ = resetRuns;
    heldForUnlock_ = unlockRuns;
    // Buttons that call the drive (and "forget", whose copy a running password job may write
    // again), then the ways off the reset page.
    constexpr const wchar_t* kCallingButtons[] = {L"login_btn", L"formatting_btn", L"create_confirm_btn",
                                                  L"modify_confirm_btn", L"delete_confirm_btn",
                                                  L"lock_now_btn", L"trust_forget_btn"};
    constexpr const wchar_t* kLeavingButtons[] = {L"back_btn", L"lost_passwd_btn", L"Btn_Encrypt", L"modifylock_btn",
                                                  L"unlock_btn"};
    for (const wchar_t* name : kCallingButtons) {
        if (CControlUI* button = manager_->FindControl(name)) {
            // The policy test keeps the end of a job from enabling a button that the organisation
            // has turned off.
            button->SetEnabled(!resetRuns && !unlockRuns && !IsSetByOrganisation(name));
        }
    }
    for (const wchar_t* name : kLeavingButtons) {
        if (CControlUI* button = manager_->FindControl(name)) {
            button->SetEnabled(!resetRuns && !IsSetByOrganisation(name));
        }
    }
    if (contactList_ != nullptr) {
        contactList_->SetEnabled(!resetRuns);
    }
}

void PageView::SetResetButtonEnabled(bool enabled) {
    if (formattingButton_ != nullptr) {
        formattingButton_->SetEnabled(enabled);
    }
}

void PageView::ShowResetBusy(bool busy) {
    if (resetBusyIndicator_ != nullptr) {
        resetBusyIndicator_->SetVisible(busy);
    }
    if (resetBusyText_ != nullptr) {
        resetBusyText_->SetVisible(busy);
    }
}

// Frames may count up without limit, since only the remainder by twelve matters. They should not
// be negative: the remainder would be negative too and the fade would exceed 255.
void PageView::SetResetBusyFrame(int frame) {
    if (resetBusyIndicator_ == nullptr) {
        return;
    }
    // A pulse: the image fades down and up again over twelve frames.
    constexpr int kFrames = 12;
    const int step = frame % kFrames;
    // Distance from the nearest full-strength frame, rising from 0 to 6 and falling back. Frame 0
    // gives fade 255, frame 6 gives 255 - 180 = 75, frame 9 has distance 3 and gives 165, and
    // frame 12 is 255 again.
    const int distance = step <= kFrames / 2 ? step : kFrames - step;
    const int fade = 255 - distance * 30;
    const std::wstring image = L"file='images/busy.png' fade='" + std::to_wstring(fade) + L"'";
    resetBusyIndicator_->SetBkImage(image.c_str());
}

// ---- Drives trusted on this computer ----------------------------------------------------------------

void PageView::ShowTrustOption(bool shown, bool checked) {
    if (auto* option = manager_ != nullptr ? FindAs<CCheckBoxUI>(*manager_, L"trust_option") : nullptr) {
        // The tick is set even when the option is being hidden, and before it is shown, so it does
        // not appear with an earlier drive's tick.
        option->SetChecked(checked);
        option->SetVisible(shown);
    }
}

// A hidden option counts as not ticked, whatever ShowTrustOption stored in it, so a choice the
// user cannot see is never reported as made.
bool PageView::TrustOptionChecked() const {
    auto* option = manager_ != nullptr ? FindAs<CCheckBoxUI>(*manager_, L"trust_option") : nullptr;
    return option != nullptr && option->IsVisible() && option->IsChecked();
}

void PageView::SetTrustNotice(const std::wstring& text) {
    if (CControlUI* notice = manager_ != nullptr ? manager_->FindControl(L"trust_notice") : nullptr) {
        notice->SetText(text.c_str());
        notice->SetVisible(!text.empty());
    }
}

void PageView::ShowForgetButton(bool shown) {
    if (CControlUI* button = manager_ != nullptr ? manager_->FindControl(L"trust_forget_btn") : nullptr) {
        button->SetVisible(shown);
    }
}

// ---- Drives that lock with the computer -------------------------------------------------------------

void PageView::ShowAutoLockOption(bool shown, bool checked) {
    if (auto* option = manager_ != nullptr ? FindAs<CCheckBoxUI>(*manager_, L"autolock_option") : nullptr) {
        option->SetChecked(checked);
        option->SetVisible(shown);
    }
}

// As with the trust option, the tick counts only while the option is visible; a missing control
// reads as not ticked.
bool PageView::AutoLockOptionChecked() const {
    auto* option = manager_ != nullptr ? FindAs<CCheckBoxUI>(*manager_, L"autolock_option") : nullptr;
    return option != nullptr && option->IsVisible() && option->IsChecked();
}

// Each of the two pages has its own note control. Any other page number leaves the name null and
// nothing is changed, and setting one page's note does not clear the other's.
void PageView::SetStayedOpenNotice(unsigned page, const std::wstring& text) {
    const wchar_t* name = page == kPageUnlocked ? L"stayed_open_unlocked"
                          : page == kPageLocked ? L"stayed_open_locked"
                                                : nullptr;
    if (CControlUI* notice = name != nullptr && manager_ != nullptr ? manager_->FindControl(name) : nullptr) {
        notice->SetText(text.c_str());
        notice->SetVisible(!text.empty());
    }
}

// ---- Set by the organisation ---------------------------------------------------------------------

bool PageView::IsSetByOrganisation(const wchar_t* control) const {
    // Compares the characters, not the pointers, so a name matches from whichever literal or
    // buffer it comes.
    for (const std::wstring& name : setByOrganisation_) {
        if (name == control) {
            return true;
        }
    }
    return false;
}

// Keeps the list that HoldDriveControls consults in step with the control. A control the skin
// lacks is not recorded, so this has to run after Attach to have an effect.
void PageView::SetByOrganisation(const wchar_t* control, bool set) {
    CControlUI* found = manager_ != nullptr ? manager_->FindControl(control) : nullptr;
    if (found == nullptr) {
        return;
    }
    const bool was = IsSetByOrganisation(control);
    // Added only when absent, so a name is in the list at most once and removing a single entry
    // below is enough to release it.
    if (set && !was) {
        setByOrganisation_.emplace_back(control);
    } else if (!set && was) {
        for (auto name = setByOrganisation_.begin(); name != setByOrganisation_.end(); ++name) {
            if (*name == control) {
                setByOrganisation_.erase(name);
                // The erase invalidates the loop's iterator, so the loop must end here.
                break;
            }
        }
    }
    // The string's c_str() stays valid for the call even if GetLangText returns a temporary, which
    // lives until the full expression ends. Releasing the control empties its tooltip and does not
    // bring back an earlier one.
    found->SetToolTip(set ? GetLangText(L"TIPS_Policy_Set").c_str() : L"");
    found->SetEnabled(!set && !heldForReset_);
}

void PageView::ShowResetPolicyNotice(bool shown) {
    if (CControlUI* notice = manager_ != nullptr ? manager_->FindControl(L"reset_policy_notice") : nullptr) {
        notice->SetText(shown ? GetLangText(L"TIPS_Policy_Reset_Off").c_str() : L"");
        notice->SetVisible(shown);
    }
}
