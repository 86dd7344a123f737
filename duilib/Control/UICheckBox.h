#pragma once
// A button that holds a yes/no choice: a click, Space or a screen reader's default action turns
// it over, then notifies the click like a button. Drawn as a box before its text.

#include "duilib/Control/UIButton.h"

namespace DuiLib {

class CCheckBoxUI : public CButtonUI {
public:
    CCheckBoxUI();
    LPCWSTR GetClass() const override;

    void SetAttribute(LPCWSTR name, LPCWSTR value) override;
    void Activate() override;
    // Space turns it over; Enter presses the page's default button, as in a dialog.
    void DoEvent(TEventUI& event) override;

    [[nodiscard]] bool IsChecked() const noexcept { return checked_; }
    // Sets the choice without a click notification (the window restoring what it knows).
    void SetChecked(bool checked);

protected:
    void PaintStatusImage(HDC dc) override;

private:
    bool checked_ = false;
};

}  // namespace DuiLib
