#include "client/text/PageTexts.h"

namespace {

constexpr PageTextRow kPage0[] = {
    {L"No_FindDevice", L"TIPS_Notice_NotFound_Device", TextProperty::Text},
};
constexpr PageTextRow kPage1[] = {
    {L"Btn_Encrypt", L"ACTION_Add_Lock", TextProperty::Text},
    {L"TotalSize", L"TIPS_Info_Total_Space", TextProperty::Text},
    {L"UsedSize", L"TIPS_Info_Used_Space", TextProperty::Text},
    {L"SurplusSize", L"TIPS_Info_Free_Space", TextProperty::Text},
};
constexpr PageTextRow kPage2[] = {
    {L"create_Title", L"ACTION_Add_Lock", TextProperty::Text},
    {L"create_first_edit", L"TIPS_Input_Password", TextProperty::Tip},
    {L"create_sec_edit", L"TIPS_Input_Password_Again", TextProperty::Tip},
    {L"create_cancel_btn", L"ACTION_Cancel", TextProperty::Text},
    {L"create_confirm_btn", L"ACTION_Confirm", TextProperty::Text},
};
constexpr PageTextRow kPage3[] = {
    {L"modify_Title", L"TIPS_Title_Modify_Password", TextProperty::Text},
    {L"modify_Old_edit", L"TIPS_Input_Old_Password", TextProperty::Tip},
    {L"modify_first_edit", L"TIPS_Input_New_Password", TextProperty::Tip},
    {L"modify_sec_edit", L"TIPS_Input_New_Password_Again", TextProperty::Tip},
    {L"modify_cancel_btn", L"ACTION_Cancel", TextProperty::Text},
    {L"modify_confirm_btn", L"ACTION_Confirm", TextProperty::Text},
};
constexpr PageTextRow kPage4[] = {
    {L"unlock_btn", L"ACTION_Close_Lock", TextProperty::Text},
    {L"modifylock_btn", L"ACTION_Modif_Lock", TextProperty::Text},
    {L"lock_now_btn", L"ACTION_Lock_Now", TextProperty::Text},
    {L"TotalSize_Manager", L"TIPS_Info_Total_Space", TextProperty::Text},
    {L"UsedSize_Manager", L"TIPS_Info_Used_Space", TextProperty::Text},
    {L"SurplusSize_Manager", L"TIPS_Info_Free_Space", TextProperty::Text},
    {L"trust_forget_btn", L"ACTION_Trust_Forget", TextProperty::Text},
    {L"autolock_option", L"ACTION_AutoLock_Computer", TextProperty::Text},
    {L"modify_first_edit", nullptr, TextProperty::Emptied},
    {L"modify_sec_edit", nullptr, TextProperty::Emptied},
    {L"modify_Old_edit", nullptr, TextProperty::Emptied},
};
constexpr PageTextRow kPage5[] = {
    {L"login_Title", L"TIPS_Title_UnLock", TextProperty::Text},
    {L"lost_passwd_btn", L"ACTION_Forget_Password", TextProperty::Text},
    {L"login_edit", L"TIPS_Input_Password", TextProperty::Tip},
    {L"login_btn", L"ACTION_UnLock", TextProperty::Text},
    {L"trust_option", L"ACTION_Trust_Computer", TextProperty::Text},
};
constexpr PageTextRow kPage6[] = {
    {L"Init_text", L"TIPS_Notice_Reseting", TextProperty::Text},
    {L"formatting_btn", L"ACTION_Confirm", TextProperty::Text},
    {L"Decive_Ringer_Info", L"TIPS_Notice_Initting", TextProperty::Text},
};
constexpr PageTextRow kPage7[] = {
    {L"delete_cancel_btn", L"ACTION_Cancel", TextProperty::Text},
    {L"delete_confirm_btn", L"ACTION_Confirm", TextProperty::Text},
    {L"delete_warning", L"TIPS_Notice_Close_Lock", TextProperty::Text},
};

// The position in this list is the page number, so a table put in the middle would shift the pages
// after it.
constexpr std::span<const PageTextRow> kPages[kPageCount] = {kPage0, kPage1, kPage2, kPage3,
                                                             kPage4, kPage5, kPage6, kPage7};

}  // namespace

// A number of kPageCount or more gives an empty span, and a loop over it does nothing. A negative
// number converted to unsigned becomes very large and ends there too.
std::span<const PageTextRow> PageTextRows(unsigned page) noexcept {
    return page < kPageCount ? kPages[page] : std::span<const PageTextRow>{};
}
