/*
 * Holds the state and look that controls share and turns changes into requests to the paint
 * manager: a new layout, a repaint of pos_, or a WinEvent for screen readers. Skin attributes
 * reach the same setters through SetAttribute, so a skin and a direct call have the same effects.
 * Until SetManager has run manager_ is null and those requests do nothing, which lets a control be
 * filled in before it joins a window. Visibility is kept as two flags, the control's own and the
 * one handed down by its ancestors, and losing either makes the manager drop focus and hover.
 */
#include "duilib/Core/UIControl.h"

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIRender.h"

#include <atomic>

namespace DuiLib {

namespace {
// Atomic, so controls created on different threads still get different ids. Counting starts at 1
// because WinEvents carry the negated id, and 0 there means the object itself (CHILDID_SELF).
std::atomic<UINT> g_nextAccessibleId{1};
}  // namespace

CControlUI::CControlUI() : accessibleId_(g_nextAccessibleId.fetch_add(1)) {}

// Derived parts are already destroyed here, so virtual calls that ReapControl makes on this
// control reach only the versions of this class.
CControlUI::~CControlUI() {
    if (manager_ != nullptr) {
        manager_->ReapControl(this);
    }
}

LPCWSTR CControlUI::GetClass() const { return L"Control"; }

CDuiString CControlUI::GetName() const { return name_; }
void CControlUI::SetName(LPCWSTR name) { name_ = name; }

CDuiString CControlUI::GetText() const { return text_; }
void CControlUI::SetText(LPCWSTR text) {
    if (text_ == text) {
        return;
    }
    text_ = text;
    Invalidate();
    // An accessible name takes precedence over the text, so while one is set a new text does not
    // change what is read out.
    if (accName_.IsEmpty()) {
        RaiseAccessibleEvent(EVENT_OBJECT_NAMECHANGE);
    }
}

CDuiString CControlUI::GetToolTip() const { return toolTip_; }
void CControlUI::SetToolTip(LPCWSTR text) {
    if (toolTip_ == text) {
        return;
    }
    toolTip_ = text;
    // The tooltip serves as the name only when there is neither an accessible name nor a text.
    if (accName_.IsEmpty() && text_.IsEmpty()) {
        RaiseAccessibleEvent(EVENT_OBJECT_NAMECHANGE);
    }
}

void CControlUI::SetAccessibleName(LPCWSTR name) {
    if (accName_ == name) {
        return;
    }
    accName_ = name;
    RaiseAccessibleEvent(EVENT_OBJECT_NAMECHANGE);
}

void CControlUI::RaiseAccessibleEvent(DWORD event) {
    if (manager_ != nullptr) {
        manager_->RaiseAccessibleEvent(event, this);
    }
}

bool CControlUI::IsVisible() const { return visible_ && internVisible_; }

// The order matters: the hide event goes out before visible_ changes, the show event after the
// children have been updated. Under a hidden ancestor wasVisible is false and IsVisible stays
// false, so only the flag, the propagation and the layout request remain.
void CControlUI::SetVisible(bool visible) {
    if (visible_ == visible) {
        return;
    }
    bool wasVisible = IsVisible();
    if (wasVisible && !visible && manager_ != nullptr) {
        manager_->RaiseVisibilityEvents(this, false);  // named while they can still be found
    }
    visible_ = visible;
    // Runs after visible_ is cleared, so the manager sees the control as hidden while it drops its
    // state.
    if (!IsVisible() && manager_ != nullptr && wasVisible) {
        manager_->DropControlState(this);  // drops focus, hover and press of a hidden control
    }
    PropagateVisibility();
    if (!wasVisible && IsVisible() && manager_ != nullptr) {
        manager_->RaiseVisibilityEvents(this, true);
    }
    NeedUpdate();
}

void CControlUI::PropagateVisibility() {}

// Changes only the inherited flag, so a control hidden by its own visible_ stays hidden when its
// ancestor returns. No event or layout request is made here; SetVisible on the ancestor makes
// both.
void CControlUI::SetInternVisible(bool visible) {
    bool wasVisible = IsVisible();
    internVisible_ = visible;
    if (wasVisible && !IsVisible() && manager_ != nullptr) {
        manager_->DropControlState(this);
    }
}

bool CControlUI::IsEnabled() const { return enabled_; }

void CControlUI::SetEnabled(bool enable) {
    if (enabled_ == enable) {
        return;
    }
    enabled_ = enable;
    // A disabled control must not keep focus or hover. Only this control's own flag changes;
    // children are not told.
    if (!enabled_ && manager_ != nullptr) {
        manager_->DropControlState(this);
    }
    Invalidate();
    RaiseAccessibleEvent(EVENT_OBJECT_STATECHANGE);
}

bool CControlUI::IsFocused() const { return focused_; }

// Only asks the manager; focused_ is set in DoEvent when the SetFocus event arrives.
void CControlUI::SetFocus() {
    if (manager_ != nullptr) {
        manager_->SetFocus(this);
    }
}

UINT_PTR CControlUI::GetTag() const { return tag_; }
void CControlUI::SetTag(UINT_PTR tag) { tag_ = tag; }

RECT CControlUI::GetPos() const { return pos_; }

// Takes device pixels and only stores them, without a repaint. Containers override this to place
// their children as well.
void CControlUI::SetPos(RECT pos) {
    pos_ = pos;
}

CControlUI* CControlUI::GetParent() const { return parent_; }
CPaintManagerUI* CControlUI::GetManager() const { return manager_; }

void CControlUI::NeedUpdate() {
    if (manager_ != nullptr) {
        manager_->NeedUpdate();
    }
}

void CControlUI::Invalidate() {
    if (manager_ != nullptr) {
        // Covers the current pos_ only, so a change that moves or resizes the control needs
        // NeedUpdate instead.
        manager_->Invalidate(pos_);
    }
}

void CControlUI::SetBkColor(DWORD argb) { bkColor_ = argb; Invalidate(); }
void CControlUI::SetBorderColor(DWORD argb) { borderColor_ = argb; Invalidate(); }
void CControlUI::SetBorderSize(int size) { borderSize_ = size; Invalidate(); }
void CControlUI::SetBorderRound(int radius) { borderRound_ = radius; Invalidate(); }
void CControlUI::SetTextColor(DWORD argb) { textColor_ = argb; Invalidate(); }
void CControlUI::SetDisabledTextColor(DWORD argb) { disabledTextColor_ = argb; Invalidate(); }
void CControlUI::SetFont(int fontId) { font_ = fontId; Invalidate(); }
void CControlUI::SetAlign(TextAlign align) { align_ = align; Invalidate(); }
void CControlUI::SetBkImage(LPCWSTR image) { bkImage_ = image; Invalidate(); }
void CControlUI::SetTextPadding(RECT padding) { textPadding_ = padding; Invalidate(); }
// Negative sizes become 0, which EstimateSize reports as "stretch": a width of -5 behaves like no
// fixed width.
void CControlUI::SetFixedWidth(int width) { fixedWidth_ = width < 0 ? 0 : width; NeedUpdate(); }
void CControlUI::SetFixedHeight(int height) { fixedHeight_ = height < 0 ? 0 : height; NeedUpdate(); }
void CControlUI::SetPadding(RECT padding) { padding_ = padding; NeedUpdate(); }

SIZE CControlUI::EstimateSize(SIZE /*available*/) {
    return {Scale(fixedWidth_), Scale(fixedHeight_)};
}

void CControlUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
    using namespace render;
    // A null name becomes an empty key, which matches no branch, and a null value is treated as
    // empty text.
    std::wstring key = name != nullptr ? name : L"";
    if (value == nullptr) {
        value = L"";
    }
    DWORD color = 0;
    if (key == L"name") {
        SetName(value);
    } else if (key == L"text") {
        SetText(value);
    } else if (key == L"tooltip") {
        SetToolTip(value);
    } else if (key == L"accname") {
        SetAccessibleName(value);
    } else if (key == L"visible") {
        SetVisible(ParseBool(value));
    } else if (key == L"enabled") {
        SetEnabled(ParseBool(value));
    } else if (key == L"width") {
        SetFixedWidth(ParseInt(value));
    } else if (key == L"height") {
        SetFixedHeight(ParseInt(value));
    } else if (key == L"padding") {
        SetPadding(ParseRect(value));
    } else if (key == L"textpadding") {
        SetTextPadding(ParseRect(value));
    } else if (key == L"bkcolor") {
        // A colour that does not parse leaves the previous one in place; the other colour
        // attributes work the same way.
        if (ParseColor(value, color)) SetBkColor(color);
    } else if (key == L"bordercolor") {
        if (ParseColor(value, color)) SetBorderColor(color);
    } else if (key == L"bordersize") {
        SetBorderSize(ParseInt(value));
    } else if (key == L"borderround") {
        SetBorderRound(ParseInt(value));
    } else if (key == L"textcolor") {
        if (ParseColor(value, color)) SetTextColor(color);
    } else if (key == L"disabledtextcolor") {
        if (ParseColor(value, color)) SetDisabledTextColor(color);
    } else if (key == L"font") {
        SetFont(ParseInt(value));
    } else if (key == L"align") {
        std::wstring v = value;
        SetAlign(v == L"center" ? TextAlign::Center : v == L"right" ? TextAlign::Right : TextAlign::Left);
    } else if (key == L"valign") {
        std::wstring v = value;
        // Unrecognised values mean centred here, while `align` above falls back to left.
        valign_ = v == L"top" ? TextVAlign::Top : v == L"bottom" ? TextVAlign::Bottom : TextVAlign::Center;
        Invalidate();
    } else if (key == L"endellipsis") {
        // Single-line texts always end with an ellipsis when they do not fit.
    } else if (key == L"wordbreak" || key == L"multiline") {
        wordBreak_ = ParseBool(value);
        Invalidate();
    } else if (key == L"bkimage") {
        SetBkImage(value);
    } else if (key == L"cursor") {
        std::wstring v = value;
        // The IDC_ constants are integer ids packed into pointers, so the low word is the id
        // itself. Any other value gives 0, the window's own pointer.
        SetCursor(v == L"hand" ? LOWORD(reinterpret_cast<ULONG_PTR>(IDC_HAND))
                  : v == L"ibeam" ? LOWORD(reinterpret_cast<ULONG_PTR>(IDC_IBEAM)) : 0);
    } else if (key == L"tabstop") {
        SetTabStop(ParseBool(value));
    } else if (key == L"userdata" || key == L"tag") {
        SetTag(static_cast<UINT_PTR>(ParseInt(value)));
    } else if (key == L"default") {
        SetDefaultButton(value);
    }
    // Unknown attributes are ignored, so a skin may carry attributes of newer toolkits.
}

void CControlUI::ApplyAttributeList(LPCWSTR list) {
    for (const auto& [name, value] : render::ParseAttributeList(list)) {
        // SetAttribute is virtual, so a list can also carry attributes that only the derived class
        // knows.
        SetAttribute(name.c_str(), value.c_str());
    }
}

void CControlUI::Activate() {}

// Stores the two pointers without telling the old or new parent; adding to the parent's list is
// the work of CContainerUI::AddAt.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool /*init*/) {
    manager_ = manager;
    parent_ = parent;
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
    if (!IsVisible() || !::PtInRect(&pos_, pt)) {
        return nullptr;
    }
    return this;
}

CControlUI* CControlUI::FindControl(bool (*visit)(CControlUI*, void*), void* data) {
    return visit(this, data) ? this : nullptr;
}

int CControlUI::Scale(int value) const {
    // Without a manager there is no scale factor, so design pixels pass through unchanged.
    return manager_ != nullptr ? manager_->Scale(value) : value;
}

DWORD CControlUI::CurrentTextColor() const {
    // Under high contrast the skin's text colours are ignored, but enabled and disabled texts
    // still differ.
    if (manager_ != nullptr && manager_->IsHighContrast()) {
        return manager_->SystemColor(IsEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    }
    return IsEnabled() ? textColor_ : disabledTextColor_;
}

// Each step paints over the one before, so the text lies on the images and the focus ring comes
// last.
void CControlUI::DoPaint(HDC dc, const RECT& paint) {
    RECT overlap{};
    if (!::IntersectRect(&overlap, &paint, &pos_)) {
        return;
    }
    PaintBkColor(dc);
    PaintBkImage(dc);
    PaintStatusImage(dc);
    PaintText(dc);
    PaintBorder(dc);
    PaintFocusRing(dc);
}

void CControlUI::FillBackground(HDC dc, DWORD argb) {
    // The top byte is the alpha. 0x00FFFFFF gives 0 and is left alone, so a see-through control
    // does not become a solid block; 0xFFF0F0F0 gives 255 and is replaced by the window colour.
    if (manager_ != nullptr && manager_->IsHighContrast() && (argb >> 24) != 0) {
        argb = manager_->SystemColor(COLOR_WINDOW);  // the user's colours, not the skin's
    }
    render::FillRect(dc, pos_, argb, Scale(borderRound_));
}

void CControlUI::PaintFocusRing(HDC dc) {
    // A focused control shows no ring until the manager reports the focus as visible.
    if (manager_ == nullptr || !focused_ || !manager_->IsFocusVisible() || !IsEnabled()) {
        return;
    }
    // Solid and two pixels wide, in the system's highlight colour under high contrast: a ring
    // that is seen on every background of the skin.
    DWORD color = manager_->IsHighContrast() ? manager_->SystemColor(COLOR_HIGHLIGHT) : 0xFF1D4ED8;
    render::DrawBorder(dc, pos_, color, Scale(2), Scale(borderRound_));
}

void CControlUI::PaintBkColor(HDC dc) {
    FillBackground(dc, bkColor_);
}

void CControlUI::PaintBkImage(HDC dc) {
    if (!bkImage_.IsEmpty()) {
        DrawImage(dc, bkImage_, pos_);
    }
}

void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintText(HDC dc) {
    // The font comes from the manager, so without one no text can be drawn.
    if (text_.IsEmpty() || manager_ == nullptr) {
        return;
    }
    RECT box = pos_;
    box.left += Scale(textPadding_.left);
    box.top += Scale(textPadding_.top);
    box.right -= Scale(textPadding_.right);
    box.bottom -= Scale(textPadding_.bottom);
    UINT format = align_ == TextAlign::Center ? DT_CENTER : align_ == TextAlign::Right ? DT_RIGHT : DT_LEFT;
    format |= valign_ == TextVAlign::Top ? DT_TOP : valign_ == TextVAlign::Bottom ? DT_BOTTOM : DT_VCENTER;
    // Wrapping and the single-line ellipsis exclude each other; a text that may wrap gets no
    // ellipsis flag.
    format |= wordBreak_ ? DT_WORDBREAK : (DT_SINGLELINE | DT_END_ELLIPSIS);
    render::DrawText(dc, manager_->GetFont(font_), box, text_, CurrentTextColor(), format);
}

void CControlUI::PaintBorder(HDC dc) {
    render::DrawBorder(dc, pos_, borderColor_, Scale(borderSize_), Scale(borderRound_));
}

// Returns false when nothing was drawn: no manager, an empty description or an image the manager
// cannot supply.
bool CControlUI::DrawImage(HDC dc, LPCWSTR description, const RECT& rect) {
    if (manager_ == nullptr || description == nullptr || *description == L'\0') {
        return false;
    }
    std::wstring file = description;
    RECT source{};
    RECT corner{};
    RECT dest = rect;
    BYTE fade = 255;
    // An equals sign marks the attribute form; without one the whole description is the file name.
    if (file.find(L'=') != std::wstring::npos) {
        // Emptied so that a list without a `file` entry does not use the whole description as a
        // file name.
        file.clear();
        for (const auto& [name, value] : render::ParseAttributeList(description)) {
            if (name == L"file") {
                file = value;
            } else if (name == L"source") {
                source = render::ParseRect(value.c_str());
            } else if (name == L"corner") {
                corner = render::ParseRect(value.c_str());
            } else if (name == L"dest") {
                RECT d = render::ParseRect(value.c_str());
                // Offsets count from the top left corner of rect, for the right and bottom edges
                // too. Unscaled, a rect starting at 100,50 with dest 10,5,30,25 gives
                // 110,55,130,75.
                dest = {rect.left + Scale(d.left), rect.top + Scale(d.top), rect.left + Scale(d.right), rect.top + Scale(d.bottom)};
            } else if (name == L"fade") {
                fade = static_cast<BYTE>(render::ParseInt(value.c_str()));
            }
        }
    }
    const CRenderImage* image = manager_->GetImage(file.c_str());
    if (image == nullptr) {
        return false;
    }
    render::DrawImage(dc, *image, dest, source, corner, fade);
    return true;
}

// Keeps hot_ and focused_ in step with the events and repaints after each change. An override that
// handles these events itself must still call this version, or IsFocused and the focus ring go
// stale. Other events have no effect here.
void CControlUI::DoEvent(TEventUI& event) {
    switch (event.type) {
    case UIEventType::MouseEnter:
        hot_ = true;
        Invalidate();
        break;
    case UIEventType::MouseLeave:
        hot_ = false;
        Invalidate();
        break;
    case UIEventType::SetFocus:
        focused_ = true;
        Invalidate();
        break;
    case UIEventType::KillFocus:
        focused_ = false;
        Invalidate();
        break;
    default:
        break;
    }
}

}  // namespace DuiLib
