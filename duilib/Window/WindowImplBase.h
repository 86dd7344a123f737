#pragma once
// A skinned top-level window: builds its controls from GetSkinFile, draws them through its
// paint manager, handles dragging by the caption area and closing by "closebtn".

#include "duilib/Core/UIDefines.h"
#include "duilib/Core/UIManager.h"
#include "duilib/Window/UIWindow.h"

namespace DuiLib {

class WindowImplBase : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    void Notify(TNotifyUI& msg) override;                   // a "click" on "closebtn" closes
    CControlUI* CreateControl(LPCWSTR className) override;  // base: nullptr

    CPaintManagerUI& GetPaintManager() { return m_pm; }

protected:
    virtual CDuiString GetSkinFile() = 0;
    virtual void Init();
    // Messages the base does not handle itself reach this hook; it returns 0 and leaves
    // `handled` alone unless the override sets it.
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);

    CPaintManagerUI m_pm;
};

}  // namespace DuiLib
