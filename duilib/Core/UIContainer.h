#pragma once
// A control that owns child controls and lays them out inside its inset.

#include "duilib/Core/UIControl.h"

#include <vector>

namespace DuiLib {

class CContainerUI : public CControlUI {
public:
    CContainerUI() = default;
    ~CContainerUI() override;

    LPCWSTR GetClass() const override;

    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    virtual bool Remove(CControlUI* control);  // deletes the removed control
    virtual void RemoveAll();                  // deletes every child
    int GetCount() const;
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;

    RECT GetInset() const { return inset_; }
    void SetInset(RECT inset);
    int GetChildPadding() const { return childPadding_; }
    void SetChildPadding(int padding);
    TextAlign GetChildAlign() const { return childAlign_; }
    TextVAlign GetChildVAlign() const { return childVAlign_; }

    void SetAttribute(LPCWSTR name, LPCWSTR value) override;
    void SetPos(RECT pos) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    CControlUI* FindControlAt(POINT pt) override;
    CControlUI* FindControl(bool (*visit)(CControlUI*, void*), void* data) override;
    void DoPaint(HDC dc, const RECT& paint) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible) override;
    void PropagateVisibility() override;

protected:
    // The rectangle children are placed in: the position minus the inset (device pixels).
    RECT ContentRect() const;
    virtual void PaintChildren(HDC dc, const RECT& paint);

    std::vector<CControlUI*> items_;
    RECT inset_{};
    int childPadding_ = 0;
    TextAlign childAlign_ = TextAlign::Left;
    TextVAlign childVAlign_ = TextVAlign::Top;
};

}  // namespace DuiLib
