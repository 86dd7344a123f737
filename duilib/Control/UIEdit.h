#pragma once
// A text field: a native EDIT child window does the typing (caret, selection, clipboard, IME);
// the control draws the frame, the grey tip while the text is empty, and reports every change.

#include "duilib/Control/UILabel.h"

#include "base/GdiHandles.h"

namespace DuiLib {

class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;

    LPCWSTR GetClass() const override;

    CDuiString GetText() const override;
    void SetText(LPCWSTR text) override;  // the caret goes to the end; a password is overwritten first
    // Copies the text straight into the caller's buffer of `capacity` characters (a terminating
    // zero included), with no copy of its own left behind; returns the characters copied.
    std::size_t ReadText(wchar_t* buffer, std::size_t capacity) const;

    void SetTipValue(LPCWSTR tip);
    CDuiString GetTipValue() const;
    void SetTipValueColor(DWORD argb);
    void SetMaxChar(UINT maxChar);
    UINT GetMaxChar() const;
    void SetPasswordMode(bool password);
    bool IsPasswordMode() const;
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
    void SetSel(long start, long end);
    void SetSelAll();
    void SetReplaceSel(LPCWSTR text);
    HWND GetNativeWindow() const;

    void SetAttribute(LPCWSTR name, LPCWSTR value) override;
    bool IsInteractive() const override { return true; }
    void SetFocus() override;
    void SetEnabled(bool enable = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible) override;
    void SetPos(RECT pos) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void DoEvent(TEventUI& event) override;

    // Set on the native window while SetText changes it: that change is reported by SetText itself.
    static constexpr const wchar_t* kSilentChangeProperty = L"DuiLib.SilentChange";

    // Used by the paint manager for WM_CTLCOLOREDIT.
    HBRUSH NativeBackgroundBrush(HDC dc);

protected:
    void PaintText(HDC) override {}
    void PaintBorder(HDC dc) override;

private:
    // Compares the native window's text without leaving a copy of it behind.
    [[nodiscard]] bool NativeTextEquals(const CDuiString& text) const;
    // Overwrites a password where the native window keeps it, before the field takes a new text.
    void OverwriteNativeText();
    void CreateNativeWindow();
    void DestroyNativeWindow();
    void UpdateNativeWindow();
    static LRESULT CALLBACK NativeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleNative(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    WNDPROC originalProc_ = nullptr;
    base::UniqueBrush backgroundBrush_;
    DWORD backgroundBrushColor_ = 0;
    CDuiString tip_;
    DWORD tipColor_ = 0xFFA0A8B0;
    DWORD focusedBorderColor_ = 0;
    UINT maxChar_ = 255;
    bool password_ = false;
    bool readOnly_ = false;
};

}  // namespace DuiLib
