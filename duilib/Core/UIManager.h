#pragma once
// The paint manager of one window: owns the control tree and draws it, routes input to controls,
// keeps focus and hover, and delivers notifications to the window's listeners.

#include "duilib/Core/UIControl.h"
#include "duilib/Core/UIDefines.h"
#include "duilib/Core/UIString.h"

#include "base/GdiHandles.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DuiLib {

class CEditUI;
class CRenderImage;
namespace accessible {
class Bridge;
}

// A font as a skin describes it (sizes in design pixels at 96 DPI).
struct TFontInfo {
    CDuiString name;  // one family or a ';' list: the first installed family is used
    int size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    static void SetInstance(HINSTANCE instance);
    static HINSTANCE GetInstance();
    static void SetResourceType(int type /*1: loose files*/);
    static int GetResourceType();
    static CDuiString GetInstancePath();  // exe folder with trailing backslash
    static void SetResourcePath(LPCWSTR path);
    static CDuiString GetResourcePath();
    static void MessageLoop();            // until WM_QUIT

    // ---- Window ----------------------------------------------------------------------------------
    void Init(HWND window);
    HWND GetPaintWindow() const;
    // Makes `root` the tree of this window; the manager owns it from now on.
    [[nodiscard]] bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const;
    // Handles the messages that concern drawing and input; true when handled (result in `result`).
    bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // ---- Controls ----------------------------------------------------------------------------
    CControlUI* FindControl(LPCWSTR name) const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, LPCWSTR name) const;
    // The control with this accessible id in this window's tree, or null.
    CControlUI* FindControlByAccessibleId(UINT id) const;
    CControlUI* GetFocus() const;
    void SetFocus(CControlUI* control);
    // Moves focus to the next (or previous) enabled, visible tab-stop control.
    void MoveFocus(bool forward);
    // Clicks the default button named for `control` or one of its ancestors; false if none.
    bool ActivateDefaultButton(CControlUI* control);
    // Called by controls being deleted so no pointer to them stays behind.
    void ReapControl(CControlUI* control);

    // ---- Notifications -------------------------------------------------------------------------
    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    void SendNotify(CControlUI* sender, LPCWSTR type, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendNotify(TNotifyUI& msg);

    // ---- Layout and painting ----------------------------------------------------------------------
    void NeedUpdate();
    void Invalidate(const RECT& rect);
    // Runs a pending layout now (input handling and tests use it; painting does it anyway).
    void UpdateLayout();
    int GetDpi() const;
    // Overrides the system DPI read at Init (96 = 100 %): fonts are made again, layout redone.
    void SetDpi(int dpi);
    int Scale(int designPixels) const;

    // ---- Window attributes from the skin --------------------------------------------------------
    SIZE GetInitSize() const;  // design pixels; {0,0} when the skin names none
    void SetInitSize(int cx, int cy);
    RECT GetCaptionRect() const;  // design pixels: left, top, right inset, height
    void SetCaptionRect(const RECT& rect);
    SIZE GetRoundCorner() const;
    void SetRoundCorner(int cx, int cy);
    SIZE GetMinInfo() const;
    void SetMinInfo(int cx, int cy);
    void SetWindowAttribute(LPCWSTR name, LPCWSTR value);

    // ---- Resources of this window (fall back to the shared ones of CResourceManager) ------------
    void AddFont(int id, const TFontInfo& info, bool isDefault);
    HFONT GetFont(int id);  // -1 or an unknown id: the default font
    int GetFontHeight(int id);
    void AddDefaultAttributeList(LPCWSTR controlClass, LPCWSTR attributes);
    CDuiString GetDefaultAttributeList(LPCWSTR controlClass) const;
    // Decoded on the first call for a name (the first paint that draws it) and kept for the
    // window's life; null for a file that cannot be decoded, which is not read again.
    const CRenderImage* GetImage(LPCWSTR fileOrId);
    // Whether GetImage was already asked for this name (decoded, or refused).
    bool IsImageRead(LPCWSTR fileOrId) const;

    // ---- Accessibility ----------------------------------------------------------------------------
    // Raises `event` (EVENT_OBJECT_*) for the accessible element of `control` (null: the client
    // area) with this window and the element's child id; nothing while no window shows the tree.
    void RaiseAccessibleEvent(DWORD event, CControlUI* control);
    // Show or hide events for the elements inside `control`, then a reorder of the tree above.
    void RaiseVisibilityEvents(CControlUI* control, bool shown);
    // High contrast as the system reports it (read at Init and on every settings change).
    bool IsHighContrast() const { return highContrast_; }
    void SetHighContrast(bool on);
    // A system colour (GetSysColor) as an opaque ARGB colour.
    static DWORD SystemColor(int index);
    // True once the focus was moved with the keyboard, until the next mouse click: the focus
    // ring is drawn then, as Windows shows focus cues.
    bool IsFocusVisible() const { return focusVisible_; }

    // The tooltip window (created on the first hover over a control with a tooltip).
    HWND GetToolTipWindow() const { return toolTip_; }
    // Message the toolkit posts to itself to act on an edit's keys after the key message.
    static UINT GetEditActionMessage();
    // True once the window is being destroyed: no more notifications.
    bool IsShuttingDown() const { return shuttingDown_; }

private:
    void DropControlState(CControlUI* control);  // hidden or disabled: no focus, hover, press
    void PaintWindow();
    void SetHot(CControlUI* control);
    void UpdateToolTip(POINT pt);
    void DestroyToolTip();
    bool HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    bool HandleKeyDown(WPARAM key);
    CEditUI* FindEditByWindow(HWND native) const;
    void DeliverQueued();
    void RunDefaultAction(UINT accessibleId);
    void SetFocusVisible(bool visible);

    HWND window_ = nullptr;
    CControlUI* root_ = nullptr;
    CControlUI* focus_ = nullptr;
    CControlUI* hot_ = nullptr;
    CControlUI* pressed_ = nullptr;
    HWND toolTip_ = nullptr;
    CControlUI* toolTipOwner_ = nullptr;
    bool mouseTracking_ = false;
    int inputDepth_ = 0;
    std::shared_ptr<bool> alive_;
    bool needLayout_ = true;
    bool shuttingDown_ = false;
    bool highContrast_ = false;
    bool focusVisible_ = false;
    std::unique_ptr<accessible::Bridge> accessibleBridge_;
    int dpi_ = 96;
    SIZE initSize_{};
    RECT caption_{};
    SIZE roundCorner_{};
    SIZE minInfo_{};
    std::vector<INotifyUI*> notifiers_;
    std::vector<TNotifyUI> queue_;
    int notifyDepth_ = 0;

    struct FontEntry {
        TFontInfo info;
        base::UniqueFont font;  // made on first use, at the current DPI
    };
    std::map<int, FontEntry> fonts_;
    int defaultFontId_ = -1;
    base::UniqueFont fallbackFont_;
    std::map<std::wstring, std::wstring> defaultAttributes_;
    std::map<std::wstring, std::unique_ptr<CRenderImage>> images_;

    friend class CControlUI;
};

}  // namespace DuiLib
