/*
 * Turns mouse and key events into clicks and paints the button by its state. DoEvent keeps
 * pushed_, and a release over the button or a Space or Enter key leads to Activate, which notifies
 * the manager. The paint overrides read pushed_ with hot_ and the enabled state at each repaint,
 * so a change of state needs only Invalidate.
 */
#include "duilib/Control/UIButton.h"

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIRender.h"

namespace DuiLib {

CButtonUI::CButtonUI() {
    tabStop_ = true;
    align_ = TextAlign::Center;
}

LPCWSTR CButtonUI::GetClass() const { return L"Button"; }

// A null name becomes an empty key and goes on to the label. A colour that cannot be parsed leaves
// the earlier value in place.
void CButtonUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
    std::wstring key = name != nullptr ? name : L"";
    DWORD color = 0;
    if (key == L"normalimage") {
        SetNormalImage(value);
    } else if (key == L"hotimage") {
        SetHotImage(value);
    } else if (key == L"pushedimage") {
        SetPushedImage(value);
    } else if (key == L"disabledimage") {
        SetDisabledImage(value);
    } else if (key == L"focusedimage") {
        SetFocusedImage(value);
    } else if (key == L"hotbkcolor") {
        if (render::ParseColor(value, color)) hotBkColor_ = color;
    } else if (key == L"pushedbkcolor") {
        if (render::ParseColor(value, color)) pushedBkColor_ = color;
    } else if (key == L"disabledbkcolor") {
        if (render::ParseColor(value, color)) disabledBkColor_ = color;
    } else if (key == L"hottextcolor") {
        if (render::ParseColor(value, color)) hotTextColor_ = color;
    } else if (key == L"pushedtextcolor") {
        if (render::ParseColor(value, color)) pushedTextColor_ = color;
    } else if (key == L"focusedbordercolor" || key == L"focusbordercolor") {
        if (render::ParseColor(value, color)) focusedBorderColor_ = color;
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

// Mouse and keyboard clicks both end here, so a derived control changes what a click does by
// overriding this and can leave DoEvent alone.
void CButtonUI::Activate() {
    if (manager_ != nullptr && IsEnabled() && IsVisible()) {
        manager_->SendNotify(this, kNotifyClick);
    }
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.type) {
    case UIEventType::ButtonDown:
    // Windows sends a double-click message in place of the second press; without this case the
    // second of two fast clicks would be lost.
    case UIEventType::DoubleClick:
        pushed_ = true;
        Invalidate();
        return;
    case UIEventType::MouseMove:
        // Pressed look only while the pointer is over the pressed button.
        if (pushed_ != (::PtInRect(&pos_, event.ptMouse) != FALSE)) {
            Invalidate();
        }
        return;
    case UIEventType::ButtonUp: {
        // pushed_ is cleared before Activate runs, so a click handler already meets a released
        // button. Releasing outside pos_ cancels the click.
        bool wasPushed = pushed_;
        pushed_ = false;
        Invalidate();
        if (wasPushed && ::PtInRect(&pos_, event.ptMouse)) {
            Activate();
        }
        return;
    }
    case UIEventType::KeyDown:
        if (event.wParam == VK_SPACE || event.wParam == VK_RETURN) {
            Activate();
        }
        return;
    default:
        CLabelUI::DoEvent(event);
        return;
    }
}

void CButtonUI::PaintBkColor(HDC dc) {
    if (manager_ != nullptr && manager_->IsHighContrast()) {
        render::FillRect(dc, pos_, manager_->SystemColor(COLOR_BTNFACE), Scale(borderRound_));
        return;
    }
    DWORD color = bkColor_;
    if (!IsEnabled()) {
        if (disabledBkColor_ != 0) color = disabledBkColor_;
    } else if (pushed_ && hot_) {
        // With no pushed colour the hot one serves, and with neither bkColor_ stays, because 0
        // means not set.
        if (pushedBkColor_ != 0) color = pushedBkColor_;
        else if (hotBkColor_ != 0) color = hotBkColor_;
    } else if (hot_) {
        if (hotBkColor_ != 0) color = hotBkColor_;
    }
    FillBackground(dc, color);
}

void CButtonUI::PaintStatusImage(HDC dc) {
    if (manager_ != nullptr && manager_->IsHighContrast() && !text_.IsEmpty()) {
        return;  // the skin's coloured faces would hide the user's contrast; image-only buttons keep theirs
    }
    // The empty checks are part of the conditions, so a pressed button without a pushed image goes
    // on to the hot image, then to the normal one.
    const CDuiString* image = &normalImage_;
    if (!IsEnabled()) {
        if (!disabledImage_.IsEmpty()) image = &disabledImage_;
    } else if (pushed_ && hot_ && !pushedImage_.IsEmpty()) {
        image = &pushedImage_;
    } else if (hot_ && !hotImage_.IsEmpty()) {
        image = &hotImage_;
    }
    if (!image->IsEmpty()) {
        DrawImage(dc, *image, pos_);
    }
    if (IsFocused() && IsEnabled() && !focusedImage_.IsEmpty()) {
        DrawImage(dc, focusedImage_, pos_);
    }
}

void CButtonUI::PaintText(HDC dc) {
    // The state's colour is lent to textColor_ for one call of the label's painting and then put
    // back.
    DWORD saved = textColor_;
    if (IsEnabled()) {
        if (pushed_ && hot_ && pushedTextColor_ != 0) textColor_ = pushedTextColor_;
        else if (hot_ && hotTextColor_ != 0) textColor_ = hotTextColor_;
    }
    CLabelUI::PaintText(dc);
    textColor_ = saved;
}

void CButtonUI::PaintBorder(HDC dc) {
    if (manager_ != nullptr && manager_->IsHighContrast()) {
        render::DrawBorder(dc, pos_, manager_->SystemColor(COLOR_BTNTEXT), Scale(1), Scale(borderRound_));
        return;
    }
    CLabelUI::PaintBorder(dc);
    if (IsFocused() && IsEnabled() && focusedImage_.IsEmpty()) {
        // Keyboard focus: the skin's focus colour, or a thin translucent ring inside the edge.
        DWORD color = focusedBorderColor_ != 0 ? focusedBorderColor_ : 0x802070E0;
        RECT ring = pos_;
        int inset = Scale(1);
        ::InflateRect(&ring, -inset, -inset);
        // The ring's corners shrink with the inset: a scaled rounding of 4 and an inset of 1 give
        // 3, while a square button keeps 0 instead of going negative.
        render::DrawBorder(dc, ring, color, Scale(2), borderRound_ > 0 ? Scale(borderRound_) - inset : 0);
    }
}

}  // namespace DuiLib
