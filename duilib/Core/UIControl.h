#pragma once
// Base of every control: identity, state, look and the layout/paint/input hooks.

#include "duilib/Core/UIDefines.h"
#include "duilib/Core/UIString.h"

#include <windows.h>

namespace DuiLib {

class CPaintManagerUI;

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };

class CControlUI {
public:
    CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;
    virtual ~CControlUI();

    virtual LPCWSTR GetClass() const;

    CDuiString GetName() const;
    void SetName(LPCWSTR name);
    virtual CDuiString GetText() const;
    virtual void SetText(LPCWSTR text);
    CDuiString GetToolTip() const;
    void SetToolTip(LPCWSTR text);
    // The name a screen reader reads where no visible text says what the control is (the skin's
    // `accname`; a client may map it to a text of its own, see SetAccessibleNameResolver).
    CDuiString GetAccessibleName() const { return accName_; }
    void SetAccessibleName(LPCWSTR name);
    // Unique in the process and never reused: accessible elements find their control by it.
    UINT GetAccessibleId() const { return accessibleId_; }
    // Raises a WinEvent for this control's accessible element (nothing while no window shows it).
    void RaiseAccessibleEvent(DWORD event);

    // Own visibility and enabled state; IsVisible is false as well while an ancestor is hidden
    // (a page of a tab layout that is not selected).
    virtual bool IsVisible() const;
    virtual void SetVisible(bool visible = true);
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool enable = true);
    virtual bool IsFocused() const;
    virtual void SetFocus();

    UINT_PTR GetTag() const;
    void SetTag(UINT_PTR tag);

    RECT GetPos() const;
    virtual void SetAttribute(LPCWSTR name, LPCWSTR value);
    // Applies an attribute list such as `text="Hi" width="40"` (the form of a Default entry).
    void ApplyAttributeList(LPCWSTR list);

    CControlUI* GetParent() const;
    CPaintManagerUI* GetManager() const;

    void NeedUpdate();     // relayout + repaint
    void Invalidate();     // repaint of this control's rectangle

    // ---- Look --------------------------------------------------------------------------------
    DWORD GetBkColor() const { return bkColor_; }
    void SetBkColor(DWORD argb);
    DWORD GetBorderColor() const { return borderColor_; }
    void SetBorderColor(DWORD argb);
    int GetBorderSize() const { return borderSize_; }
    void SetBorderSize(int size);
    int GetBorderRound() const { return borderRound_; }
    void SetBorderRound(int radius);
    DWORD GetTextColor() const { return textColor_; }
    void SetTextColor(DWORD argb);
    DWORD GetDisabledTextColor() const { return disabledTextColor_; }
    void SetDisabledTextColor(DWORD argb);
    int GetFont() const { return font_; }
    void SetFont(int fontId);
    TextAlign GetAlign() const { return align_; }
    void SetAlign(TextAlign align);
    CDuiString GetBkImage() const { return bkImage_; }
    void SetBkImage(LPCWSTR image);
    RECT GetTextPadding() const { return textPadding_; }
    void SetTextPadding(RECT padding);

    // ---- Layout (design pixels at 96 DPI; the manager scales) ---------------------------------
    int GetFixedWidth() const { return fixedWidth_; }
    void SetFixedWidth(int width);
    int GetFixedHeight() const { return fixedHeight_; }
    void SetFixedHeight(int height);
    RECT GetPadding() const { return padding_; }
    void SetPadding(RECT padding);
    // Fixed size in device pixels, 0 where the control stretches.
    virtual SIZE EstimateSize(SIZE available);
    virtual void SetPos(RECT pos);

    // ---- Input ----------------------------------------------------------------------------------
    // Mouse pointer over the control: 0 (the window's), or a system cursor id such as IDC_HAND.
    WORD GetCursor() const { return cursor_; }
    void SetCursor(WORD cursorId) { cursor_ = cursorId; }
    bool IsTabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
    // Controls that take the mouse themselves; the rest of a caption area drags the window.
    virtual bool IsInteractive() const { return false; }
    // Controls that react to Space/Enter and to the default-button mechanism.
    virtual void Activate();
    // The skin's default button for Enter inside this control (or inherited from a parent).
    CDuiString GetDefaultButton() const { return defaultButton_; }
    void SetDefaultButton(LPCWSTR name) { defaultButton_ = name; }

    // ---- Tree and drawing hooks used by containers and the manager -------------------------------
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    virtual CControlUI* FindControlAt(POINT pt);
    // Calls `visit` for this control and, in containers, every descendant (in z/tab order).
    // Stops and returns the control where `visit` returns true.
    virtual CControlUI* FindControl(bool (*visit)(CControlUI*, void*), void* data);
    virtual void DoPaint(HDC dc, const RECT& paint);
    virtual void DoEvent(TEventUI& event);
    virtual void SetInternVisible(bool visible);
    // Hands the control's visibility down to its children (containers).
    virtual void PropagateVisibility();
    bool IsInternVisible() const { return internVisible_; }
    // Hover and pressed states kept by the manager's input handling.
    bool IsHot() const { return hot_; }
    bool IsPushed() const { return pushed_; }

protected:
    virtual void PaintBkColor(HDC dc);
    virtual void PaintBkImage(HDC dc);
    virtual void PaintStatusImage(HDC dc);
    virtual void PaintText(HDC dc);
    virtual void PaintBorder(HDC dc);
    // The keyboard focus ring, drawn over everything once the user moves the focus with keys.
    virtual void PaintFocusRing(HDC dc);
    // Background fill honouring the rounded corners.
    void FillBackground(HDC dc, DWORD argb);
    // Draws an image description (a file or `file='..' source='..' corner='..'`) into `rect`.
    bool DrawImage(HDC dc, LPCWSTR description, const RECT& rect);
    int Scale(int value) const;
    DWORD CurrentTextColor() const;

    CPaintManagerUI* manager_ = nullptr;
    CControlUI* parent_ = nullptr;
    CDuiString name_;
    CDuiString text_;
    CDuiString toolTip_;
    CDuiString bkImage_;
    CDuiString defaultButton_;
    CDuiString accName_;
    UINT accessibleId_ = 0;
    RECT pos_{};
    RECT padding_{};
    RECT textPadding_{};
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    UINT_PTR tag_ = 0;
    DWORD bkColor_ = 0;
    DWORD borderColor_ = 0;
    DWORD textColor_ = 0xFF000000;
    DWORD disabledTextColor_ = 0xFFA0A0A0;
    int borderSize_ = 0;
    int borderRound_ = 0;
    int font_ = -1;
    WORD cursor_ = 0;
    TextAlign align_ = TextAlign::Left;
    TextVAlign valign_ = TextVAlign::Center;
    bool wordBreak_ = false;
    bool visible_ = true;
    bool internVisible_ = true;
    bool enabled_ = true;
    bool focused_ = false;
    bool tabStop_ = false;
    bool hot_ = false;
    bool pushed_ = false;

    friend class CPaintManagerUI;
};

}  // namespace DuiLib
