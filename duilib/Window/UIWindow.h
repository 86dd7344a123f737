#pragma once
// A native window object: stores `this` in GWLP_USERDATA at creation, dispatches messages to
// virtual handlers and clears the pointer before the object can go away.

#include "base/GdiHandles.h"

#include <windows.h>

namespace DuiLib {

class CWindowWnd {
public:
    CWindowWnd() = default;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const;
    operator HWND() const;

    HWND Create(HWND parent, LPCWSTR name, DWORD style, DWORD exStyle,
                int x, int y, int cx, int cy, HMENU menu = nullptr);
    void CenterWindow();
    void SetIcon(UINT resourceId);
    void ShowWindow(bool show = true, bool takeFocus = true);
    void Close(UINT ret = IDOK);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    virtual LPCWSTR GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const;
    virtual void OnFinalMessage(HWND hWnd);
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual ~CWindowWnd();

    bool RegisterWindowClass();
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    base::UniqueIcon bigIcon_;
    base::UniqueIcon smallIcon_;
};

}  // namespace DuiLib
