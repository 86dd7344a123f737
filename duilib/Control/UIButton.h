/*
 * Declares the state looks and the two hooks a derived control builds on: Activate for what a
 * click does, and the Paint overrides for how each state is drawn.
 */
#pragma once
// A label that reacts to the mouse and keyboard, with per-state images and colours.

#include "duilib/Control/UILabel.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    LPCWSTR GetClass() const override;

    void SetAttribute(LPCWSTR name, LPCWSTR value) override;
    bool IsInteractive() const override { return true; }
    void Activate() override;
    void DoEvent(TEventUI& event) override;

    // The image setters repaint at once, even when the name is unchanged.
    void SetNormalImage(LPCWSTR image) { normalImage_ = image; Invalidate(); }
    void SetHotImage(LPCWSTR image) { hotImage_ = image; Invalidate(); }
    void SetPushedImage(LPCWSTR image) { pushedImage_ = image; Invalidate(); }
    void SetDisabledImage(LPCWSTR image) { disabledImage_ = image; Invalidate(); }
    void SetFocusedImage(LPCWSTR image) { focusedImage_ = image; Invalidate(); }

protected:
    void PaintBkColor(HDC dc) override;
    void PaintStatusImage(HDC dc) override;
    void PaintText(HDC dc) override;
    void PaintBorder(HDC dc) override;

    CDuiString normalImage_;
    CDuiString hotImage_;
    CDuiString pushedImage_;
    CDuiString disabledImage_;
    CDuiString focusedImage_;
    // In these colours 0 means not set, and painting then falls back to another colour. A fully
    // transparent black therefore cannot be chosen as a state colour.
    DWORD hotBkColor_ = 0;
    DWORD pushedBkColor_ = 0;
    DWORD disabledBkColor_ = 0;
    DWORD hotTextColor_ = 0;
    DWORD pushedTextColor_ = 0;
    DWORD focusedBorderColor_ = 0;
};

}  // namespace DuiLib
