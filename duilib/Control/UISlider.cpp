/*
 * Draws a level bar: SetValue clamps the number and asks for a repaint, and PaintStatusImage turns
 * it into a filled width, shown as a cut image or as a plain colour.
 */
#include "duilib/Control/UISlider.h"

#include "duilib/Core/UIRender.h"

namespace DuiLib {

LPCWSTR CSliderUI::GetClass() const { return L"Slider"; }

void CSliderUI::SetValue(int value) {
    if (value < 0) value = 0;
    if (value > 100) value = 100;
    // Compared after clamping, so setting 120 on a bar already at 100 neither repaints nor raises
    // the event.
    if (value_ != value) {
        value_ = value;
        Invalidate();
        RaiseAccessibleEvent(EVENT_OBJECT_VALUECHANGE);
    }
}

int CSliderUI::GetValue() const { return value_; }

void CSliderUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
    std::wstring key = name != nullptr ? name : L"";
    DWORD color = 0;
    if (key == L"value") {
        SetValue(render::ParseInt(value));
    } else if (key == L"fillcolor") {
        if (render::ParseColor(value, color)) fillColor_ = color;
    } else if (key == L"foreimage") {
        foreImage_ = value;
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CSliderUI::PaintStatusImage(HDC dc) {
    if (value_ <= 0) {
        return;
    }
    RECT fill = pos_;
    // Multiplying before dividing keeps the precision: a track 250 wide at value 33 gives 8250 /
    // 100 = 82. The product is 64-bit so that a large width cannot overflow it.
    fill.right = fill.left + static_cast<LONG>((static_cast<long long>(pos_.right - pos_.left) * value_) / 100);
    if (!foreImage_.IsEmpty()) {
        // The image is cut, not squeezed: draw it over the whole track, clipped to the fill.
        int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, fill.left, fill.top, fill.right, fill.bottom);
        DrawImage(dc, foreImage_, pos_);
        ::RestoreDC(dc, saved);
        return;
    }
    int radius = Scale(borderRound_);
    if (radius > 0 && fill.right - fill.left < radius * 2) {
        fill.right = fill.left + radius * 2;  // keep the rounded end whole for small values
    }
    render::FillRect(dc, fill, fillColor_, radius);
}

}  // namespace DuiLib
