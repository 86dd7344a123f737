/*
 * Runs the control tree of a window. Messages enter through MessageHandler, become events for the
 * hot, pressed or focused control, and leave as notifications to the registered listeners.
 * Notifications raised during input or another notification wait in a queue until the outermost
 * call is done, and a shared alive flag tells frames still on the stack whether a listener
 * destroyed the manager. Layout is lazy: changes set a flag that UpdateLayout works off before
 * painting or hit testing. Fonts and images are created on first use and cached here. Until Init
 * supplies the window, MessageHandler handles nothing.
 */
#include "duilib/Core/UIManager.h"

#include "duilib/Control/UIEdit.h"
#include "duilib/Control/UIList.h"
#include "duilib/Core/UIAccessible.h"
#include "duilib/Core/UIContainer.h"
#include "duilib/Core/UIDib.h"
#include "duilib/Core/UIRender.h"
#include "duilib/Core/UIResourceManager.h"

#include "base/SystemLibrary.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace DuiLib {

namespace {

HINSTANCE g_instance = nullptr;
int g_resourceType = 1;
CDuiString g_resourcePath;

// Being called at all means the family exists; returning 0 ends the enumeration after that first
// hit.
int CALLBACK MarkFamilyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
    *reinterpret_cast<bool*>(data) = true;
    return 0;
}

// Families that exist on the system, remembered per name.
bool IsFontFamilyInstalled(const std::wstring& family) {
    // The answer is kept for the life of the process, so a family installed while the program runs
    // stays recorded as missing.
    static std::map<std::wstring, bool> known;
    auto it = known.find(family);
    if (it != known.end()) {
        return it->second;
    }
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, family.c_str(), LF_FACESIZE);
    bool found = false;
    base::WindowDc screen(nullptr);
    ::EnumFontFamiliesExW(screen.get(), &query, &MarkFamilyFound, reinterpret_cast<LPARAM>(&found), 0);
    known[family] = found;
    return found;
}

// Returns the first installed family of a list separated by ";" or ",", with spaces around names
// trimmed. For "Foo; Tahoma" with only Tahoma installed the result is "Tahoma"; if neither is
// installed it is "Foo", and an empty list gives an empty string.
std::wstring ChooseFamily(const CDuiString& names) {
    std::wstring list = names.str();
    std::wstring first;
    size_t start = 0;
    // The bound includes size(): after a trailing separator, as in "A;", start is 2 and equals the
    // size, where substr still yields an empty name and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find_first_of(L";,", start);
        std::wstring name = list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        while (!name.empty() && name.front() == L' ') name.erase(name.begin());
        while (!name.empty() && name.back() == L' ') name.pop_back();
        if (!name.empty()) {
            if (first.empty()) first = name;
            if (IsFontFamilyInstalled(name)) return name;
        }
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return first;  // the font mapper picks the closest face
}

// A default for skins that name no font: a UI face on Windows, a CJK-capable face under Wine.
const wchar_t* kFallbackFamilies = L"Segoe UI;Microsoft YaHei;WenQuanYi Micro Hei;Tahoma";

// The tips are the only common control: its library is bound when the first tip is shown, not at
// start. (With the version-6 manifest the loader takes it from the side-by-side store.)
bool LoadCommonControls() {
    static const base::SystemLibrary library(L"comctl32.dll");
    static const base::SystemEntry<decltype(&::InitCommonControlsEx)> initialise(library, "InitCommonControlsEx");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    const auto done = initialise(&controls);
    return done && *done != FALSE;
}

// Accepts a colon as second character ("C:\skin") or a leading double backslash (UNC). A single
// leading backslash counts as relative and gets the resource path in front.
bool IsAbsolutePath(const std::wstring& path) {
    return (path.size() > 1 && path[1] == L':') || path.rfind(L"\\\\", 0) == 0;
}

}  // namespace

// ---- Process-wide settings ------------------------------------------------------------------

void CPaintManagerUI::SetInstance(HINSTANCE instance) { g_instance = instance; }

// Without SetInstance the module of the running executable is used, which matters when the
// toolkit's resources sit in a DLL.
HINSTANCE CPaintManagerUI::GetInstance() {
    return g_instance != nullptr ? g_instance : ::GetModuleHandleW(nullptr);
}

void CPaintManagerUI::SetResourceType(int type) { g_resourceType = type; }
int CPaintManagerUI::GetResourceType() { return g_resourceType; }

// The folder of the module with its trailing separator: "C:\App\demo.exe" gives "C:\App\". An
// empty string means the name could not be read.
CDuiString CPaintManagerUI::GetInstancePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(GetInstance(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return CDuiString();
        }
        // A truncated name fills the buffer and returns its full size, so only a smaller length is
        // complete. Otherwise the buffer doubles, 260 to 520 characters and so on, and the call is
        // repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return CDuiString(path);
}

// The stored path ends in a separator unless it is empty, because GetImage and the dialog builder
// append file names to it directly.
void CPaintManagerUI::SetResourcePath(LPCWSTR path) {
    g_resourcePath = path;
    if (!g_resourcePath.IsEmpty()) {
        wchar_t last = g_resourcePath.str().back();
        if (last != L'\\' && last != L'/') {
            g_resourcePath += L"\\";
        }
    }
}

CDuiString CPaintManagerUI::GetResourcePath() { return g_resourcePath; }

void CPaintManagerUI::MessageLoop() {
    MSG msg{};
    // The comparison with 0 ends the loop both for WM_QUIT, which gives 0, and for an error, which
    // gives -1; a plain truth test would spin on the error.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

UINT CPaintManagerUI::GetEditActionMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"DuiLib.EditAction");
    return message;
}

// ---- Life -------------------------------------------------------------------------------------

CPaintManagerUI::CPaintManagerUI()
    : alive_(std::make_shared<bool>(true)), accessibleBridge_(std::make_unique<accessible::Bridge>(*this)) {}

// The order matters. The accessibility bridge is cut off first, then the alive flag goes down so
// that callers still on the stack, which hold their own copy of it, stop touching members.
// shuttingDown_ keeps the dying controls from queuing notifications or raising accessibility
// events while the tree is deleted.
CPaintManagerUI::~CPaintManagerUI() {
    accessibleBridge_->Disconnect();
    *alive_ = false;
    shuttingDown_ = true;
    queue_.clear();
    delete root_;  // controls call ReapControl while this object is still whole
    root_ = nullptr;
    DestroyToolTip();
}

// Binds the manager to its window and reads the DPI and the high-contrast setting. A DPI that
// cannot be read counts as 96, which is a scale of 1. Clearing shuttingDown_ lets a manager whose
// former window was destroyed work again with a new one.
void CPaintManagerUI::Init(HWND window) {
    window_ = window;
    base::WindowDc screen(nullptr);
    dpi_ = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    if (dpi_ <= 0) {
        dpi_ = 96;
    }
    shuttingDown_ = false;
    HIGHCONTRASTW contrast{sizeof(contrast), 0, nullptr};
    highContrast_ = ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
                    (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

HWND CPaintManagerUI::GetPaintWindow() const { return window_; }

// Takes ownership of the tree and deletes a previous one. Attaching the current root again deletes
// nothing and just sets the manager and asks for a new layout.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (root == nullptr) {
        return false;
    }
    if (root_ != nullptr && root_ != root) {
        CControlUI* old = root_;
        // Cleared before the delete, so that lookups made while the old tree is torn down find no
        // root instead of walking half-destroyed controls.
        root_ = nullptr;
        delete old;
    }
    root_ = root;
    root_->SetManager(this, nullptr, true);
    NeedUpdate();
    return true;
}

CControlUI* CPaintManagerUI::GetRoot() const { return root_; }

// ---- Lookup ------------------------------------------------------------------------------------

CControlUI* CPaintManagerUI::FindControl(LPCWSTR name) const {
    return FindSubControlByName(root_, name);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    return root_ != nullptr ? root_->FindControlAt(pt) : nullptr;
}

// The name travels through the untyped data argument of FindControl. The const_cast is there for
// that parameter's type; the predicate only reads the string.
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCWSTR name) const {
    if (parent == nullptr || name == nullptr || *name == L'\0') {
        return nullptr;
    }
    return parent->FindControl(
        [](CControlUI* control, void* data) { return control->GetName() == static_cast<LPCWSTR>(data); },
        const_cast<wchar_t*>(name));
}

// Id 0 stands for no control here and is refused before the search.
CControlUI* CPaintManagerUI::FindControlByAccessibleId(UINT id) const {
    if (root_ == nullptr || id == 0) {
        return nullptr;
    }
    return root_->FindControl(
        [](CControlUI* control, void* data) { return control->GetAccessibleId() == *static_cast<UINT*>(data); }, &id);
}

CEditUI* CPaintManagerUI::FindEditByWindow(HWND native) const {
    if (root_ == nullptr || native == nullptr) {
        return nullptr;
    }
    // The predicate accepts nothing but CEditUI objects, which is what makes the static_cast of
    // the result valid.
    CControlUI* found = root_->FindControl(
        [](CControlUI* control, void* data) {
            auto* edit = dynamic_cast<CEditUI*>(control);
            return edit != nullptr && edit->GetNativeWindow() == static_cast<HWND>(data);
        },
        native);
    return static_cast<CEditUI*>(found);
}

// ---- Focus ---------------------------------------------------------------------------------------

CControlUI* CPaintManagerUI::GetFocus() const { return focus_; }

// Moves the toolkit's focus and keeps the native focus in step with it. Hidden or disabled
// controls are refused and leave the focus where it is; null clears it. Asking for the control
// that already has it only repairs the native focus of an edit.
void CPaintManagerUI::SetFocus(CControlUI* control) {
    if (control != nullptr && (!control->IsVisible() || !control->IsEnabled())) {
        return;
    }
    if (control == focus_) {
        if (auto* edit = dynamic_cast<CEditUI*>(control); edit != nullptr && edit->GetNativeWindow() != nullptr &&
                                                           ::GetFocus() != edit->GetNativeWindow()) {
            ::SetFocus(edit->GetNativeWindow());
        }
        return;
    }
    CControlUI* old = focus_;
    // focus_ changes before either event goes out, so a handler that asks GetFocus during
    // KillFocus already sees the new control.
    focus_ = control;
    if (old != nullptr) {
        TEventUI event;
        event.type = UIEventType::KillFocus;
        event.pSender = old;
        old->DoEvent(event);
    }
    if (control != nullptr) {
        TEventUI event;
        event.type = UIEventType::SetFocus;
        event.pSender = control;
        control->DoEvent(event);  // an edit moves the native focus itself
        // Controls other than edits have no native window of their own, so the main window must
        // hold the keyboard focus for their keys to arrive in HandleKeyDown.
        if (dynamic_cast<CEditUI*>(control) == nullptr && window_ != nullptr && ::GetFocus() != window_) {
            ::SetFocus(window_);
        }
        // A handler of the SetFocus event may have moved the focus on; in that case the nested
        // call has done its own announcing and this one stays silent.
        if (focus_ == control) {
            // A focused list is read at its chosen row.
            auto* list = dynamic_cast<CListUI*>(control);
            CControlUI* row = list != nullptr ? list->GetItemAt(list->GetCurSel()) : nullptr;
            RaiseAccessibleEvent(EVENT_OBJECT_FOCUS, row != nullptr ? row : control);
        }
    } else if (window_ != nullptr && ::GetFocus() != window_ && ::IsChild(window_, ::GetFocus())) {
        ::SetFocus(window_);
    }
}

// Steps to the next or previous tab stop, in the order in which FindControl walks the tree, and
// turns the focus mark on because the keyboard is in use.
void CPaintManagerUI::MoveFocus(bool forward) {
    if (root_ == nullptr) {
        return;
    }
    UpdateLayout();
    std::vector<CControlUI*> stops;
    root_->FindControl(
        [](CControlUI* control, void* data) {
            if (control->IsTabStop() && control->IsVisible() && control->IsEnabled()) {
                static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
            }
            // Returning false keeps the walk going, so it gathers the stops of the whole tree
            // instead of ending at the first.
            return false;
        },
        &stops);
    if (stops.empty()) {
        return;
    }
    auto it = std::find(stops.begin(), stops.end(), focus_);
    size_t next = 0;
    if (it == stops.end()) {
        next = forward ? 0 : stops.size() - 1;
    } else {
        size_t index = static_cast<size_t>(it - stops.begin());
        // Both directions wrap. With 3 stops, forward from 2 gives (2 + 1) % 3 = 0 and backward
        // from 0 gives (0 + 3 - 1) % 3 = 2. The size is added before the 1 is taken off because
        // size_t would underflow at index 0.
        next = forward ? (index + 1) % stops.size() : (index + stops.size() - 1) % stops.size();
    }
    SetFocusVisible(true);
    SetFocus(stops[next]);
}

// Climbs from the control to the nearest ancestor, itself included, that names a default button.
// That name decides: if its button is missing, hidden or disabled, the search ends with false and
// outer containers are not asked.
bool CPaintManagerUI::ActivateDefaultButton(CControlUI* control) {
    for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        CDuiString name = c->GetDefaultButton();
        if (name.IsEmpty()) {
            continue;
        }
        CControlUI* button = FindControl(name);
        if (button == nullptr || !button->IsVisible() || !button->IsEnabled()) {
            return false;
        }
        button->Activate();
        return true;
    }
    return false;
}

// Takes a living control out of every input role, for instance when it is hidden or disabled, and
// resets the matching flags inside the control. ReapControl is the counterpart for a control being
// destroyed and clears only the manager's own pointers.
void CPaintManagerUI::DropControlState(CControlUI* control) {
    if (control == nullptr) {
        return;
    }
    if (hot_ == control) {
        hot_ = nullptr;
        control->hot_ = false;
    }
    if (pressed_ == control) {
        // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED
        // at once and that handler would otherwise cancel the press a second time.
        pressed_ = nullptr;
        control->pushed_ = false;
        if (window_ != nullptr && ::GetCapture() == window_) {
            ::ReleaseCapture();
        }
    }
    if (toolTipOwner_ == control) {
        toolTipOwner_ = nullptr;
        if (toolTip_ != nullptr) {
            ::SendMessageW(toolTip_, TTM_POP, 0, 0);
        }
    }
    if (focus_ == control) {
        focus_ = nullptr;
        control->focused_ = false;
        if (!shuttingDown_ && window_ != nullptr && ::IsChild(window_, ::GetFocus())) {
            ::SetFocus(window_);  // keys must not go to a hidden or disabled edit
        }
    }
}

// Forgets a control that is being destroyed. Each raw pointer the manager keeps has to be dropped
// here, so a new member that remembers a control needs a line as well. The control itself is not
// called, since its derived parts may be gone.
void CPaintManagerUI::ReapControl(CControlUI* control) {
    if (control == root_) {
        root_ = nullptr;
    }
    if (hot_ == control) hot_ = nullptr;
    if (pressed_ == control) pressed_ = nullptr;
    if (focus_ == control) focus_ = nullptr;
    if (toolTipOwner_ == control) toolTipOwner_ = nullptr;
    // Notifications still waiting for delivery would hand listeners a dangling pSender, so they go
    // with their control.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [control](const TNotifyUI& msg) { return msg.pSender == control; }),
                 queue_.end());
}

// ---- Notifications -------------------------------------------------------------------------------

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    // A listener is entered once, however often it is added, so it gets each notification a single
    // time and one RemoveNotifier is enough.
    if (notifier != nullptr && std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
        notifiers_.push_back(notifier);
    }
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void CPaintManagerUI::SendNotify(CControlUI* sender, LPCWSTR type, WPARAM wParam, LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

// Stamps the message with the time and the cursor position in client coordinates and queues a
// copy. It is delivered before the call returns only when no input message or other notification
// is running, so callers must not count on listeners having seen it.
void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
    if (shuttingDown_) {
        return;
    }
    msg.dwTimestamp = ::GetTickCount();
    ::GetCursorPos(&msg.ptMouse);
    if (window_ != nullptr) {
        ::ScreenToClient(window_, &msg.ptMouse);
    }
    queue_.push_back(msg);
    // Inside an input message or another notification the control is mid-change: deliver after.
    if (inputDepth_ == 0 && notifyDepth_ == 0) {
        DeliverQueued();
    }
}

// Empties the queue in order of arrival. Messages that listeners queue meanwhile are picked up by
// the same loop, because notifyDepth_ keeps SendNotify from delivering them in a nested call.
void CPaintManagerUI::DeliverQueued() {
    std::shared_ptr<bool> alive = alive_;
    while (*alive && !shuttingDown_ && !queue_.empty()) {
        // The message is copied and removed before any listener runs: a listener may destroy
        // controls, and ReapControl then erases entries from this very queue.
        TNotifyUI msg = queue_.front();
        queue_.erase(queue_.begin());
        // Listeners may add or remove listeners, which would invalidate iterators of the member.
        // The copy makes such changes count from the next message on.
        std::vector<INotifyUI*> notifiers = notifiers_;
        ++notifyDepth_;
        for (INotifyUI* notifier : notifiers) {
            notifier->Notify(msg);
            // The local flag is tested first. If the listener deleted the manager, reading
            // shuttingDown_ would already touch freed memory; the || stops before it.
            if (!*alive || shuttingDown_) {
                break;
            }
        }
        if (*alive) {
            --notifyDepth_;
        }
    }
}

// ---- Layout and painting ------------------------------------------------------------------------

void CPaintManagerUI::NeedUpdate() {
    // Only marks the layout as stale. Many changes in a row therefore cost one pass, made at the
    // next paint, mouse message or explicit UpdateLayout.
    needLayout_ = true;
    if (window_ != nullptr) {
        ::InvalidateRect(window_, nullptr, FALSE);
    }
}

void CPaintManagerUI::Invalidate(const RECT& rect) {
    if (window_ != nullptr) {
        ::InvalidateRect(window_, &rect, FALSE);
    }
}

void CPaintManagerUI::UpdateLayout() {
    if (!needLayout_ || root_ == nullptr || window_ == nullptr) {
        return;
    }
    RECT client{};
    ::GetClientRect(window_, &client);
    // Reset before SetPos, so that a NeedUpdate raised while the controls are being placed
    // survives and leads to another pass.
    needLayout_ = false;
    root_->SetPos(client);
}

int CPaintManagerUI::GetDpi() const { return dpi_; }

void CPaintManagerUI::SetDpi(int dpi) {
    if (dpi <= 0 || dpi == dpi_) {
        return;
    }
    dpi_ = dpi;
    // The old fonts go only after the native edits have the new ones.
    std::vector<base::UniqueFont> retired;
    // Moving the handles out leaves each entry with its description but no font, so the next
    // GetFont creates it at the new DPI. The old handles live in `retired` until the function
    // returns.
    for (auto& [id, entry] : fonts_) {
        retired.push_back(std::move(entry.font));
    }
    retired.push_back(std::move(fallbackFont_));
    // Native edits hold the old fonts: hand them the new ones before anything draws.
    if (root_ != nullptr) {
        root_->FindControl(
            [](CControlUI* control, void* data) {
                auto* edit = dynamic_cast<CEditUI*>(control);
                if (edit != nullptr && edit->GetNativeWindow() != nullptr) {
                    HFONT font = static_cast<CPaintManagerUI*>(data)->GetFont(edit->GetFont());
                    ::SendMessageW(edit->GetNativeWindow(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
                }
                return false;
            },
            this);
    }
    NeedUpdate();
}

int CPaintManagerUI::Scale(int designPixels) const {
    return ::MulDiv(designPixels, dpi_, 96);
}

// Layout comes before BeginPaint, so the controls are drawn at their current places. The buffer
// covers the whole client area, which lets controls draw in plain client coordinates, while
// clipping and the final copy are limited to the part that needs repainting.
void CPaintManagerUI::PaintWindow() {
    UpdateLayout();
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(window_, &ps);
    if (dc == nullptr) {
        return;
    }
    RECT client{};
    ::GetClientRect(window_, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    if (width > 0 && height > 0 && !::IsRectEmpty(&ps.rcPaint)) {
        // Everything is drawn into a back buffer and copied once: no flicker.
        base::UniqueMemoryDc memory(::CreateCompatibleDC(dc));
        void* bits = nullptr;
        base::UniqueBitmap buffer(CreateDib32(dc, width, height, &bits));
        if (memory && buffer) {
            // Locals are destroyed in reverse order, so the surface and the selection end before
            // the bitmap and the DC they refer to. Keep the declarations in this order.
            base::SelectedObject select(memory.get(), buffer.get());
            PaintSurface surface(memory.get(), bits, width, height);
            ::IntersectClipRect(memory.get(), ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
            render::FillRect(memory.get(), ps.rcPaint, highContrast_ ? SystemColor(COLOR_WINDOW) : 0xFFFFFFFF);
            if (root_ != nullptr) {
                root_->DoPaint(memory.get(), ps.rcPaint);
            }
            ::BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                     ps.rcPaint.bottom - ps.rcPaint.top, memory.get(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        }
    }
    ::EndPaint(window_, &ps);
}

// ---- Input -----------------------------------------------------------------------------------------

void CPaintManagerUI::SetHot(CControlUI* control) {
    // A disabled control counts as none, so it gets no enter event and shows no hot state, but the
    // control left behind still gets its leave event.
    if (control != nullptr && !control->IsEnabled()) {
        control = nullptr;
    }
    if (control == hot_) {
        return;
    }
    CControlUI* old = hot_;
    hot_ = control;
    if (old != nullptr) {
        TEventUI event;
        event.type = UIEventType::MouseLeave;
        event.pSender = old;
        old->DoEvent(event);
    }
    if (control != nullptr) {
        TEventUI event;
        event.type = UIEventType::MouseEnter;
        event.pSender = control;
        ::GetCursorPos(&event.ptMouse);
        ::ScreenToClient(window_, &event.ptMouse);
        control->DoEvent(event);
    }
}

namespace {
// The innermost visible control under the point, also inside controls that take the mouse for
// their whole area (a list's rows).
CControlUI* InnermostAt(CControlUI* control, POINT pt) {
    if (control == nullptr || !control->IsVisible()) {
        return nullptr;
    }
    RECT pos = control->GetPos();
    if (!::PtInRect(&pos, pt)) {
        return nullptr;
    }
    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
        // Children are tried from last to first, so where siblings overlap the later one wins.
        // When no child is hit the container itself is the answer.
        for (int i = container->GetCount() - 1; i >= 0; --i) {
            if (CControlUI* hit = InnermostAt(container->GetItemAt(i), pt)) {
                return hit;
            }
        }
    }
    return control;
}
}  // namespace

void CPaintManagerUI::UpdateToolTip(POINT pt) {
    // The tip of the innermost control that has one: a row's label, else the row, else the list.
    CControlUI* control = InnermostAt(root_, pt);
    while (control != nullptr && control->GetToolTip().IsEmpty()) {
        control = control->GetParent();
    }
    if (control == toolTipOwner_) {
        // The tool is added without TTF_SUBCLASS, so the tip window learns of mouse movement only
        // through relayed messages, which it needs for its delay.
        if (toolTip_ != nullptr && control != nullptr) {
            MSG relay{window_, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y), static_cast<DWORD>(::GetMessageTime()), {}};
            ::SendMessageW(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
        }
        return;
    }
    if (toolTip_ == nullptr && control != nullptr) {
        (void)LoadCommonControls();
        // The tip window is created when the first tip is due and kept for later ones. A maximum
        // width is set as well, since without one the text would stay on a single line.
        toolTip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                     GetInstance(), nullptr);
        if (toolTip_ != nullptr) {
            ::SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, Scale(360));
        }
    }
    if (toolTip_ == nullptr) {
        toolTipOwner_ = nullptr;
        return;
    }
    TTTOOLINFOW tool{};
    // The V2 size leaves out the trailing reserved field; comctl32 before version 6 refuses the
    // larger structure.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = window_;
    // One tool, known by the window and the id 1, serves all controls. It is deleted and added
    // again whenever the owner changes, so its rectangle and text are those of the current
    // control.
    tool.uId = 1;
    if (toolTipOwner_ != nullptr) {
        ::SendMessageW(toolTip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    toolTipOwner_ = control;
    if (control == nullptr) {
        return;
    }
    // Held in a local because lpszText points into it; it has to outlive the TTM_ADDTOOLW call
    // below.
    CDuiString text = control->GetToolTip();
    tool.uFlags = 0;
    tool.rect = control->GetPos();
    tool.hinst = GetInstance();
    tool.lpszText = const_cast<LPWSTR>(text.GetData());
    ::SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    MSG relay{window_, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y), static_cast<DWORD>(::GetMessageTime()), {}};
    ::SendMessageW(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
}

void CPaintManagerUI::DestroyToolTip() {
    if (toolTip_ != nullptr) {
        ::DestroyWindow(toolTip_);
        toolTip_ = nullptr;
    }
    toolTipOwner_ = nullptr;
}

bool CPaintManagerUI::HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The macros keep the sign. While the mouse is captured the pointer can be left of or above
    // the window, and LOWORD would turn -1 into 65535.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    UpdateLayout();
    TEventUI event;
    event.ptMouse = pt;
    event.wParam = wParam;
    event.dwTimestamp = ::GetTickCount();
    switch (msg) {
    case WM_MOUSEMOVE: {
        // A TME_LEAVE request is used up by the WM_MOUSELEAVE it produces, so the flag is cleared
        // there and the next move asks again.
        if (!mouseTracking_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
            mouseTracking_ = ::TrackMouseEvent(&track) != FALSE;
        }
        CControlUI* control = FindControl(pt);
        SetHot(control);
        UpdateToolTip(pt);
        // A pressed control keeps receiving moves after the pointer has left it, which is what
        // dragging needs; otherwise the control under the pointer gets them.
        CControlUI* target = pressed_ != nullptr ? pressed_ : hot_;
        if (target != nullptr) {
            event.type = UIEventType::MouseMove;
            event.pSender = target;
            target->DoEvent(event);
        }
        return true;
    }
    case WM_MOUSELEAVE:
        mouseTracking_ = false;
        // During a press the hot control stays as it is; the button-up case works it out anew.
        if (pressed_ == nullptr) {
            SetHot(nullptr);
        }
        if (toolTip_ != nullptr) {
            MSG relay{window_, WM_MOUSELEAVE, 0, 0, static_cast<DWORD>(::GetMessageTime()), {}};
            ::SendMessageW(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
        }
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocusVisible(false);
        if (toolTip_ != nullptr) {
            ::SendMessageW(toolTip_, TTM_POP, 0, 0);
        }
        CControlUI* control = FindControl(pt);
        if (control == nullptr || !control->IsEnabled()) {
            return true;
        }
        SetHot(control);
        // Set before SetFocus runs, so that a focus handler which hides or destroys the control
        // clears it again. The check below then withholds the button event from a control that is
        // no longer pressed.
        pressed_ = control;
        ::SetCapture(window_);
        if (control->IsTabStop()) {
            SetFocus(control);
        }
        if (pressed_ == control) {
            event.type = msg == WM_LBUTTONDBLCLK ? UIEventType::DoubleClick : UIEventType::ButtonDown;
            event.pSender = control;
            control->DoEvent(event);
        }
        return true;
    }
    case WM_LBUTTONUP: {
        CControlUI* control = pressed_;
        // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise look like an
        // aborted press. The local copy receives the button-up wherever the pointer is, so the
        // control has to judge itself whether that makes a click.
        pressed_ = nullptr;
        if (::GetCapture() == window_) {
            ::ReleaseCapture();
        }
        if (control != nullptr) {
            event.type = UIEventType::ButtonUp;
            event.pSender = control;
            control->DoEvent(event);
        }
        // The event may have moved, hidden or disabled controls, so the one under the pointer is
        // looked up again.
        SetHot(FindControl(pt));
        return true;
    }
    default:
        return false;
    }
}

// Tab is taken for focus movement, backwards with Shift held (the high bit of GetKeyState). Other
// keys go to the focused control and count as handled whether or not it uses them.
bool CPaintManagerUI::HandleKeyDown(WPARAM key) {
    if (key == VK_TAB) {
        MoveFocus((::GetKeyState(VK_SHIFT) & 0x8000) == 0);
        return true;
    }
    if (focus_ != nullptr && focus_->IsVisible() && focus_->IsEnabled()) {
        TEventUI event;
        event.type = UIEventType::KeyDown;
        event.pSender = focus_;
        event.wParam = key;
        event.dwTimestamp = ::GetTickCount();
        focus_->DoEvent(event);
        return true;
    }
    return false;
}

// Returns true when the message is done and `result` is its answer. False leaves it to the
// caller's further processing, even where state was updated here, as for WM_SIZE or WM_DESTROY.
bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (window_ == nullptr) {
        return false;
    }
    result = 0;
    // The test against 0 matters because a failed message registration yields 0, which is also
    // WM_NULL.
    if (msg == accessible::DefaultActionMessage() && msg != 0) {
        // The pattern of the input messages: raising inputDepth_ holds notifications back until
        // the control has finished its change, and the outermost level then delivers them. The
        // flag is copied first, as the work in between may destroy the manager, after which no
        // member may be touched.
        ++inputDepth_;
        std::shared_ptr<bool> alive = alive_;
        RunDefaultAction(static_cast<UINT>(wParam));
        if (*alive) {
            --inputDepth_;
            if (inputDepth_ == 0 && notifyDepth_ == 0) {
                DeliverQueued();
            }
        }
        return true;
    }
    if (msg == GetEditActionMessage()) {
        // Keys of an edit, acted on once the edit has finished with the key message.
        CEditUI* edit = FindEditByWindow(reinterpret_cast<HWND>(lParam));
        if (edit != nullptr) {
            // wParam carries the key, with 0x10000 added for the backward direction: 0x9 moves the
            // focus forward and 0x10009 moves it back.
            if (wParam == VK_RETURN) {
                ActivateDefaultButton(edit);
            } else if (wParam == VK_TAB) {
                MoveFocus(true);
            } else if (wParam == (VK_TAB | 0x10000)) {
                MoveFocus(false);
            }
        }
        return true;
    }
    switch (msg) {
    // Claims the background as erased, because PaintWindow fills the repainted area itself;
    // erasing here would bring flicker back.
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_PAINT:
        PaintWindow();
        return true;
    case WM_SIZE:
        // The new size is laid out at once instead of at the next paint, so positions are already
        // right for code that reads them after the message.
        needLayout_ = true;
        UpdateLayout();
        ::InvalidateRect(window_, nullptr, FALSE);
        return false;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: {
        ++inputDepth_;
        std::shared_ptr<bool> alive = alive_;
        bool handled = HandleMouse(msg, wParam, lParam);
        if (*alive) {
            --inputDepth_;
            if (inputDepth_ == 0 && notifyDepth_ == 0) {
                DeliverQueued();
            }
        }
        return handled;
    }
    case WM_SETFOCUS:
        // Back to the window (switching programs): the edit that had the focus gets it again.
        if (auto* edit = dynamic_cast<CEditUI*>(focus_); edit != nullptr && edit->GetNativeWindow() != nullptr) {
            ::SetFocus(edit->GetNativeWindow());
        }
        return false;
    case WM_SETCURSOR:
        // Only the client area is handled, so borders keep their sizing cursors, and a control
        // whose cursor is 0 leaves the choice to the default.
        if (LOWORD(lParam) == HTCLIENT && hot_ != nullptr && hot_->GetCursor() != 0) {
            ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(hot_->GetCursor())));
            result = TRUE;
            return true;
        }
        return false;
    case WM_CANCELMODE:
        if (pressed_ != nullptr) {
            // The press is abandoned without a ButtonUp event, so the control drops its pushed
            // look but is not told of a release.
            pressed_->pushed_ = false;
            pressed_->Invalidate();
            pressed_ = nullptr;
            if (::GetCapture() == window_) {
                ::ReleaseCapture();
            }
        }
        return false;
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture. If it is another one, or none, the
        // button-up will not arrive here, so the press ends the same way as for WM_CANCELMODE.
        if (pressed_ != nullptr && reinterpret_cast<HWND>(lParam) != window_) {
            pressed_->pushed_ = false;
            pressed_->Invalidate();
            pressed_ = nullptr;
        }
        return false;
    case WM_KEYDOWN: {
        ++inputDepth_;
        std::shared_ptr<bool> alive = alive_;
        bool handled = HandleKeyDown(wParam);
        if (*alive) {
            --inputDepth_;
            if (inputDepth_ == 0 && notifyDepth_ == 0) {
                DeliverQueued();
            }
        }
        return handled;
    }
    case WM_GETDLGCODE:
        result = DLGC_WANTALLKEYS;
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE && lParam != 0) {
            HWND native = reinterpret_cast<HWND>(lParam);
            // While the native edit carries this window property its change is taken as silent and
            // raises no notification. EN_CHANGE counts as handled in either case.
            if (::GetPropW(native, CEditUI::kSilentChangeProperty) == nullptr) {
                if (CEditUI* edit = FindEditByWindow(native)) {
                    ::InvalidateRect(native, nullptr, TRUE);
                    SendNotify(edit, kNotifyTextChanged);
                }
            }
            return true;
        }
        return false;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        if (highContrast_) {
            return false;  // native fields in the system's colours
        }
        if (CEditUI* edit = FindEditByWindow(reinterpret_cast<HWND>(lParam))) {
            // The brush is the message's result. The system paints with it but does not delete it,
            // so it must outlive this call.
            result = reinterpret_cast<LRESULT>(edit->NativeBackgroundBrush(reinterpret_cast<HDC>(wParam)));
            return true;
        }
        return false;
    case WM_GETOBJECT:
        return accessibleBridge_->HandleGetObject(wParam, lParam, result);
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE: {
        HIGHCONTRASTW contrast{sizeof(contrast), 0, nullptr};
        SetHighContrast(::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
                        (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0);
        ::InvalidateRect(window_, nullptr, FALSE);
        return false;
    }
    case WM_DESTROY:
        // The controls are not deleted here but in the destructor or by a new AttachDialog. From
        // now on notifications and accessibility events are suppressed until Init clears the flag.
        shuttingDown_ = true;
        queue_.clear();
        DestroyToolTip();
        accessibleBridge_->Disconnect();  // readers holding elements get errors from now on
        return false;
    default:
        return false;
    }
}

// ---- Accessibility ---------------------------------------------------------------------------------

void CPaintManagerUI::RaiseAccessibleEvent(DWORD event, CControlUI* control) {
    if (window_ == nullptr || shuttingDown_) {
        return;
    }
    // Without a control the event is raised for the window itself. Otherwise it goes to the
    // element that stands for the control, which need not be the control itself; if there is none,
    // nothing is raised.
    if (control == nullptr) {
        ::NotifyWinEvent(event, window_, OBJID_CLIENT, CHILDID_SELF);
        return;
    }
    if (CControlUI* element = accessible::ElementOf(control)) {
        ::NotifyWinEvent(event, window_, OBJID_CLIENT, accessible::ChildIdOf(element));
    }
}

void CPaintManagerUI::RaiseVisibilityEvents(CControlUI* control, bool shown) {
    if (window_ == nullptr || shuttingDown_ || control == nullptr) {
        return;
    }
    // The callback is a plain function with one data pointer, so the manager and the event travel
    // together in this struct.
    struct Walk {
        CPaintManagerUI* manager;
        DWORD event;
    } walk{this, shown ? static_cast<DWORD>(EVENT_OBJECT_SHOW) : static_cast<DWORD>(EVENT_OBJECT_HIDE)};
    // Every element inside that is (or is about to be no longer) on screen; a list's rows go
    // with their list.
    control->FindControl(
        [](CControlUI* c, void* data) {
            auto* w = static_cast<Walk*>(data);
            if (c->IsVisible() && accessible::ElementOf(c) == c) {
                ::NotifyWinEvent(w->event, w->manager->window_, OBJID_CLIENT, accessible::ChildIdOf(c));
            }
            return false;
        },
        &walk);
    // The reorder event belongs to the nearest ancestor that is an element in its own right. If
    // there is none, `above` ends as null and the event goes to the window.
    CControlUI* above = control->GetParent();
    while (above != nullptr && accessible::ElementOf(above) != above) {
        above = above->GetParent();
    }
    RaiseAccessibleEvent(EVENT_OBJECT_REORDER, above);
}

void CPaintManagerUI::SetHighContrast(bool on) {
    if (highContrast_ == on) {
        return;
    }
    highContrast_ = on;
    if (window_ != nullptr) {
        ::InvalidateRect(window_, nullptr, TRUE);
    }
}

DWORD CPaintManagerUI::SystemColor(int index) {
    COLORREF color = ::GetSysColor(index);
    // COLORREF holds the bytes as 0x00BBGGRR, the toolkit as 0xAARRGGBB, so red and blue change
    // places and alpha becomes opaque: 0x00D77800 turns into 0xFF0078D7.
    return 0xFF000000u | (static_cast<DWORD>(GetRValue(color)) << 16) | (static_cast<DWORD>(GetGValue(color)) << 8) |
           GetBValue(color);
}

void CPaintManagerUI::SetFocusVisible(bool visible) {
    if (focusVisible_ == visible) {
        return;
    }
    focusVisible_ = visible;
    // The mark is drawn by the focused control alone, so repainting that one is enough.
    if (focus_ != nullptr) {
        focus_->Invalidate();
    }
}

void CPaintManagerUI::RunDefaultAction(UINT accessibleId) {
    // What a click does: a button is pressed, a list row is chosen.
    CControlUI* control = FindControlByAccessibleId(accessibleId);
    // The id comes in with a message, and by now its control may be gone, hidden or disabled; then
    // nothing happens.
    if (control == nullptr || !control->IsVisible() || !control->IsEnabled()) {
        return;
    }
    if (auto* list = dynamic_cast<CListUI*>(control->GetParent())) {
        list->ClickRow(list->GetItemIndex(control));
    } else if (control->IsInteractive()) {
        control->Activate();
    }
}

// ---- Window attributes ----------------------------------------------------------------------------

SIZE CPaintManagerUI::GetInitSize() const { return initSize_; }
void CPaintManagerUI::SetInitSize(int cx, int cy) { initSize_ = {cx, cy}; }
RECT CPaintManagerUI::GetCaptionRect() const { return caption_; }
void CPaintManagerUI::SetCaptionRect(const RECT& rect) { caption_ = rect; }
SIZE CPaintManagerUI::GetRoundCorner() const { return roundCorner_; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { roundCorner_ = {cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return minInfo_; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) { minInfo_ = {cx, cy}; }

// Takes the attributes of the skin's Window element. Names not listed here are ignored, and the
// values are stored as parsed, without scaling for the DPI.
void CPaintManagerUI::SetWindowAttribute(LPCWSTR name, LPCWSTR value) {
    std::wstring key = name != nullptr ? name : L"";
    if (key == L"size") {
        SIZE size = render::ParseSize(value);
        SetInitSize(size.cx, size.cy);
    } else if (key == L"caption") {
        SetCaptionRect(render::ParseRect(value));
    } else if (key == L"roundcorner") {
        SIZE size = render::ParseSize(value);
        SetRoundCorner(size.cx, size.cy);
    } else if (key == L"mininfo") {
        SIZE size = render::ParseSize(value);
        SetMinInfo(size.cx, size.cy);
    }
}

// ---- Resources ---------------------------------------------------------------------------------------

void CPaintManagerUI::AddFont(int id, const TFontInfo& info, bool isDefault) {
    FontEntry& entry = fonts_[id];
    // Drops a font created from the earlier description, so GetFont builds a new one. A handle
    // handed out for this id before is no longer valid after this.
    entry.font.reset();
    entry.info = info;
    // The first font added becomes the default, and each later one marked as default takes its
    // place, so the last mark wins.
    if (isDefault || defaultFontId_ < 0) {
        defaultFontId_ = id;
    }
}

// Returns a font the manager owns and creates on first request. Callers must not delete it, nor
// keep it across SetDpi or an AddFont with the same id.
HFONT CPaintManagerUI::GetFont(int id) {
    if (id < 0) {
        // A negative id means the default: this window's own if it has one, else the shared one.
        id = defaultFontId_ >= 0 ? defaultFontId_ : CResourceManager::GetInstance().GetDefaultFontId();
    }
    auto it = fonts_.find(id);
    if (it == fonts_.end()) {
        TFontInfo shared;
        if (id >= 0 && CResourceManager::GetInstance().GetFont(id, shared)) {
            // A shared description is copied into this window's table, because the handle depends
            // on this window's DPI.
            it = fonts_.emplace(id, FontEntry{shared, base::UniqueFont()}).first;
        }
    }
    TFontInfo fallbackInfo;
    fallbackInfo.name = kFallbackFamilies;
    fallbackInfo.size = 13;
    // An id unknown here and in the shared table ends at the built-in fallback, which has one slot
    // of its own for all such ids.
    const TFontInfo& info = it != fonts_.end() ? it->second.info : fallbackInfo;
    base::UniqueFont* slot = it != fonts_.end() ? &it->second.font : &fallbackFont_;
    if (!*slot) {
        LOGFONTW font{};
        // A negative height asks for the character height without internal leading. Size 13 at 144
        // DPI gives -20, and a size of zero or less is read as 12.
        font.lfHeight = -Scale(info.size > 0 ? info.size : 12);
        font.lfWeight = info.bold ? FW_BOLD : FW_NORMAL;
        font.lfItalic = info.italic ? TRUE : FALSE;
        font.lfUnderline = info.underline ? TRUE : FALSE;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = CLEARTYPE_QUALITY;
        font.lfOutPrecision = OUT_TT_PRECIS;
        std::wstring family = ChooseFamily(info.name.IsEmpty() ? CDuiString(kFallbackFamilies) : info.name);
        lstrcpynW(font.lfFaceName, family.c_str(), LF_FACESIZE);
        slot->reset(::CreateFontIndirectW(&font));
    }
    return slot->get();
}

// The full line height of the font, ascent plus descent, in device pixels; 0 when no DC can be
// had.
int CPaintManagerUI::GetFontHeight(int id) {
    HFONT font = GetFont(id);
    base::WindowDc dc(window_);
    if (!dc) {
        return 0;
    }
    base::SelectedObject select(dc.get(), font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc.get(), &metrics);
    return metrics.tmHeight;
}

void CPaintManagerUI::AddDefaultAttributeList(LPCWSTR controlClass, LPCWSTR attributes) {
    defaultAttributes_[controlClass != nullptr ? controlClass : L""] = attributes != nullptr ? attributes : L"";
}

// A list set for this window replaces the shared one for that class as a whole; the two are not
// merged.
CDuiString CPaintManagerUI::GetDefaultAttributeList(LPCWSTR controlClass) const {
    auto it = defaultAttributes_.find(controlClass != nullptr ? controlClass : L"");
    if (it != defaultAttributes_.end()) {
        return CDuiString(it->second);
    }
    return CResourceManager::GetInstance().GetDefaultAttributeList(controlClass);
}

bool CPaintManagerUI::IsImageRead(LPCWSTR fileOrId) const {
    // Files that failed to load count as read too, since GetImage stores a null entry for them.
    return fileOrId != nullptr && images_.count(fileOrId) != 0;
}

const CRenderImage* CPaintManagerUI::GetImage(LPCWSTR fileOrId) {
    if (fileOrId == nullptr || *fileOrId == L'\0') {
        return nullptr;
    }
    // The cache key is the name as the skin wrote it, not the resolved file, so an id and the path
    // behind it make two entries. The cache owns the images; callers get a borrowed pointer.
    std::wstring key = fileOrId;
    auto it = images_.find(key);
    if (it != images_.end()) {
        return it->second.get();
    }
    std::wstring file = key;
    CDuiString aliased = CResourceManager::GetInstance().GetImagePath(fileOrId);
    if (!aliased.IsEmpty()) {
        file = aliased.str();
    }
    if (!IsAbsolutePath(file)) {
        file = GetResourcePath().str() + file;
    }
    auto image = std::make_unique<CRenderImage>();
    if (!image->LoadFromFile(file.c_str())) {
        image.reset();  // remembered as missing, so a broken skin is not re-read on every paint
    }
    // Taken before the move; the image itself stays where it is on the heap, so the pointer
    // remains good once the map owns it.
    const CRenderImage* result = image.get();
    images_[key] = std::move(image);
    return result;
}

}  // namespace DuiLib
