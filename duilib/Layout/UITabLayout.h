#pragma once
// Pages on top of each other; only the selected page is visible.

#include "duilib/Core/UIContainer.h"

namespace DuiLib {

class CTabLayoutUI : public CContainerUI {
public:
    LPCWSTR GetClass() const override;

    bool SelectItem(int index);
    int GetCurSel() const;

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;
    void SetAttribute(LPCWSTR name, LPCWSTR value) override;
    void SetPos(RECT pos) override;

private:
    void ApplySelection();

    int current_ = 0;
};

}  // namespace DuiLib
