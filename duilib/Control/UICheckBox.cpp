/*
 * Adds a stored choice to the button and draws it as a box with a filled mark. The button's mouse
 * handling and Space reach the overridden Activate, which flips the choice through SetChecked and
 * then notifies.
 */
#include "duilib/Control/UICheckBox.h"

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIRender.h"

namespace DuiLib {

namespace {
constexpr int kBoxSize = 18;
constexpr int kBoxGap = 10;
}  // namespace

CCheckBoxUI::CCheckBoxUI() {
    align_ = TextAlign::Left;
    // Keeps the text clear of the box: 18 + 10 = 28 units from the left edge.
    textPadding_ = RECT{kBoxSize + kBoxGap, 0, 0, 0};
}

LPCWSTR CCheckBoxUI::GetClass() const { return L"CheckBox"; }

void CCheckBoxUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
    std::wstring key = name != nullptr ? name : L"";
    if (key == L"checked" || key == L"selected") {
        SetChecked(render::ParseBool(value));
    } else {
        CButtonUI::SetAttribute(name, value);
    }
}

void CCheckBoxUI::SetChecked(bool checked) {
    // An unchanged choice causes no repaint and no accessibility event.
    if (checked_ == checked) {
        return;
    }
    checked_ = checked;
    Invalidate();
    RaiseAccessibleEvent(EVENT_OBJECT_STATECHANGE);
}

void CCheckBoxUI::Activate() {
    if (manager_ == nullptr || !IsEnabled() || !IsVisible()) {
        return;
    }
    // Flipped before the notification, so a handler that asks IsChecked gets the new choice.
    SetChecked(!checked_);
    manager_->SendNotify(this, kNotifyClick);
}

void CCheckBoxUI::DoEvent(TEventUI& event) {
    // Must come before the button's handling, which would take Enter as a click and flip the
    // choice.
    if (event.type == UIEventType::KeyDown && event.wParam == VK_RETURN) {
        if (manager_ != nullptr) {
            (void)manager_->ActivateDefaultButton(this);
        }
        return;
    }
    CButtonUI::DoEvent(event);
}

void CCheckBoxUI::PaintStatusImage(HDC dc) {
    const bool highContrast = manager_ != nullptr && manager_->IsHighContrast();
    const int size = Scale(kBoxSize);
    // Centred vertically: a control 40 high with a box of 18 puts it (40 - 18) / 2 = 11 below the
    // top.
    RECT box{pos_.left, pos_.top + (pos_.bottom - pos_.top - size) / 2, 0, 0};
    box.right = box.left + size;
    box.bottom = box.top + size;
    const DWORD edge = highContrast ? manager_->SystemColor(COLOR_BTNTEXT)
                                    : (IsEnabled() ? 0xFF2563EB : 0xFF94A3B8);
    const DWORD face = highContrast ? manager_->SystemColor(COLOR_WINDOW) : 0xFFFFFFFF;
    render::FillRect(dc, box, face, Scale(3));
    render::DrawBorder(dc, box, edge, Scale(2), Scale(3));
    if (checked_) {
        RECT mark = box;
        // Five units off each side of 18 leave a mark of 8.
        const int inset = Scale(5);
        ::InflateRect(&mark, -inset, -inset);
        render::FillRect(dc, mark, edge, Scale(1));
    }
}

}  // namespace DuiLib
