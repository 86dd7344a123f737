#pragma once
// A read-only level bar: the value 0..100 is drawn as a filled share of the track.

#include "duilib/Core/UIControl.h"

namespace DuiLib {

class CSliderUI : public CControlUI {
public:
    LPCWSTR GetClass() const override;

    void SetValue(int value);  // clamped to 0..100
    int GetValue() const;

    void SetAttribute(LPCWSTR name, LPCWSTR value) override;

protected:
    void PaintStatusImage(HDC dc) override;
    void PaintText(HDC) override {}

private:
    int value_ = 0;
    DWORD fillColor_ = 0xFF3B82F6;
    CDuiString foreImage_;
};

}  // namespace DuiLib
