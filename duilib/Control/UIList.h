#pragma once
// A vertical list whose rows are arbitrary control trees (usually built from a row template).
// A click anywhere on a row selects it and sends "itemclick" with the row's root as sender.

#include "duilib/Layout/UIVerticalLayout.h"

namespace DuiLib {

class CListUI : public CVerticalLayoutUI {
public:
    CListUI();
    LPCWSTR GetClass() const override;

    bool SelectItem(int index, bool takeFocus = false);
    // What a click on the row does: it is chosen, takes the focus and "itemclick" is sent.
    void ClickRow(int index);
    int GetCurSel() const;

    bool Remove(CControlUI* control) override;
    void RemoveAll() override;
    bool AddAt(CControlUI* control, int index) override;
    void SetAttribute(LPCWSTR name, LPCWSTR value) override;
    bool IsInteractive() const override { return true; }
    CControlUI* FindControlAt(POINT pt) override;
    void DoEvent(TEventUI& event) override;

protected:
    void PaintChildren(HDC dc, const RECT& paint) override;

private:
    int RowAt(POINT pt) const;

    int current_ = -1;
    int hotRow_ = -1;
    int pressedRow_ = -1;
    DWORD itemBkColor_ = 0;
    DWORD itemHotBkColor_ = 0xFFEEF3F8;
    DWORD itemSelectedBkColor_ = 0xFFDDEEFF;
};

}  // namespace DuiLib
