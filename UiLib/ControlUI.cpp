/*
 * Implements the base control: state setters, repaint requests, visibility and focus bookkeeping,
 * painting in a fixed order and reading markup attributes. Public setters wrap their work in a
 * lambda passed to RunOnUi, which hands it to the manager when one is attached and otherwise runs
 * it at once. Most lambdas compare before writing, so an unchanged value causes no repaint or
 * notification. DoPaint stores the overlap with the dirty rectangle in m_rcPaint, which the
 * background steps then draw into. m_manager is optional throughout, and each call on it is made
 * only when it is set.
 */
#include "UiLib/ControlUI.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/RenderEngine.h"
#include "UiLib/ImageLoader.h"
#include "UiLib/Utils/AttrParse.h"
#include "UiLib/Utils/ImageDesc.h"

#include <oleacc.h>

namespace UiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    // Only a control still attached to a manager reports its destruction to it.
    if (m_manager) m_manager->ReapObjects(this);
}

std::wstring CControlUI::GetClass() const { return L"ControlUI"; }

void* CControlUI::GetInterface(const wchar_t* name) {
    // A null name yields nullptr. Subclasses test their own name first and fall back to this, so
    // "Control" matches every control.
    return name && std::wstring_view(name) == L"Control" ? this : nullptr;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    m_manager = manager;
    m_parent = parent;
}

void CControlUI::RunOnUi(std::function<void()> fn) {
    // Without a manager, fn runs on the caller's thread before the setter returns, so setters used
    // before attachment take effect at once.
    if (m_manager) m_manager->RunOnUiThread(this, std::move(fn));
    else fn();
}

void CControlUI::SetText(const std::wstring& text) {
    // The text is captured by value because the lambda may run later on another thread, after the
    // caller's string is gone.
    RunOnUi([this, text] {
        if (m_text == text) return;
        m_text = text;
        Invalidate();
        // The name change is announced only when no accname overrides the text, because GetAccName
        // falls back to the text only in that case.
        if (m_accName.empty() && m_manager) m_manager->NotifyAccessible(EVENT_OBJECT_NAMECHANGE, this);
    });
}

void CControlUI::SetAccName(const std::wstring& name) {
    RunOnUi([this, name] {
        if (m_accName == name) return;
        m_accName = name;
        if (m_manager) m_manager->NotifyAccessible(EVENT_OBJECT_NAMECHANGE, this);
    });
}

DWORD CControlUI::GetAccState() const {
    DWORD state = 0;
    if (!IsVisible()) state |= STATE_SYSTEM_INVISIBLE;
    if (!IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
    // Focusable needs a tab stop that is both visible and enabled; a hidden tab stop reports
    // INVISIBLE but not FOCUSABLE.
    if (m_tabStop && IsVisible() && IsEnabled()) state |= STATE_SYSTEM_FOCUSABLE;
    if (m_focused) state |= STATE_SYSTEM_FOCUSED;
    return state;
}

void CControlUI::SetBkColor(DWORD argb) {
    RunOnUi([this, argb] {
        // There is no equality check here, so setting the same colour again still invalidates.
        m_bkColor = argb;
        Invalidate();
    });
}

void CControlUI::SetBkImage(const std::wstring& desc) {
    RunOnUi([this, desc] {
        if (m_bkImage == desc) return;
        m_bkImage = desc;
        Invalidate();
    });
}

void CControlUI::SetPos(RECT rc) {
    // Inverted rectangles collapse to zero size; for example {10,0,5,0} becomes {10,0,10,0}.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    if (::EqualRect(&rc, &m_rcItem)) return;
    // The old area is invalidated before the move and the new one after it, so both the vacated
    // and the newly covered pixels repaint.
    Invalidate();
    m_rcItem = rc;
    Invalidate();
}

void CControlUI::SetVisible(bool visible) {
    RunOnUi([this, visible] { SetVisibleNow(visible); });
}

void CControlUI::SetVisibleNow(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    // Re-applies the inherited flag through the virtual call so that overrides can pass the new
    // effective state on.
    SetInternVisible(m_internVisible); // containers pass the change to their children
    if (!visible && m_manager) {
        // Hiding takes focus away when the focused control is this one or lies anywhere below it.
        CControlUI* focus = m_manager->GetFocusControl();
        if (focus && focus->IsDescendantOf(this)) m_manager->SetFocusControl(nullptr);
    }
    // Asks for a layout pass rather than a plain repaint, because a shown or hidden control
    // changes how its siblings are placed.
    NeedUpdate();
}

bool CControlUI::IsDescendantOf(const CControlUI* ancestor) const {
    // The walk starts at this, so a control counts as its own descendant.
    for (const CControlUI* p = this; p; p = p->m_parent)
        if (p == ancestor) return true;
    return false;
}

void CControlUI::SetInternVisible(bool visible) {
    m_internVisible = visible;
    if (!visible && m_focused && m_manager) m_manager->SetFocusControl(nullptr);
}

void CControlUI::SetEnabled(bool enabled) {
    RunOnUi([this, enabled] {
        if (m_enabled == enabled) return;
        m_enabled = enabled;
        // A focused control that gets disabled gives up focus before it is redrawn.
        if (!enabled && m_focused && m_manager) m_manager->SetFocusControl(nullptr);
        Invalidate();
    });
}

void CControlUI::SetShortcut(wchar_t ch) {
    // Only ASCII a-z are upper-cased, so 'f' becomes 'F'; any other character, including non-ASCII
    // letters, is stored as given.
    m_shortcut = (ch >= L'a' && ch <= L'z') ? static_cast<wchar_t>(ch - L'a' + L'A') : ch;
}

void CControlUI::SetFocus() {
    RunOnUi([this] {
        if (m_manager) m_manager->SetFocusControl(this);
    });
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
    // Hidden or mouse-disabled controls are transparent to hit tests.
    if (!IsVisible() || !m_mouseEnabled) return nullptr;
    return ::PtInRect(&m_rcItem, pt) ? this : nullptr;
}

void CControlUI::CollectTree(std::vector<CControlUI*>& out) { out.push_back(this); }

void CControlUI::DoEvent(TEventUI& event) {
    // Only timer events are handled here; their wParam and lParam are passed on unchanged.
    if (event.Type == UIEVENT_TIMER && m_manager)
        m_manager->RaiseNotification(this, L"timer", event.wParam, event.lParam);
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

void CControlUI::DoPaint(HDC hdc, const RECT& rcPaint) {
    // m_rcPaint receives the overlap used by the colour and image steps. The border is drawn last,
    // so it lies on top of the text and images.
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    PaintBkColor(hdc);
    PaintBkImage(hdc);
    PaintStatusImage(hdc);
    PaintText(hdc);
    PaintBorder(hdc);
}

void CControlUI::PaintBkColor(HDC hdc) {
    // High contrast: the window's system colour shows through instead.
    if (m_bkColor && !IsHighContrast()) CRenderEngine::DrawColor(hdc, m_rcPaint, m_bkColor);
}

void CControlUI::PaintBkImage(HDC hdc) {
    if (m_bkImage.empty()) return;
    // High contrast leaves out the skin's pictures, not a file's (the game's icon).
    ImageDesc desc;
    // In high contrast, only a description that parses and names an absolute file is drawn; images
    // from the skin package are skipped.
    if (IsHighContrast() && (!ParseImageDesc(m_bkImage, desc) || !IsAbsolutePath(desc.file))) return;
    DrawImage(hdc, m_bkImage);
}

void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hdc) {
    // The border is drawn on the whole item rectangle, and its width is scaled to the window's
    // DPI.
    if (m_borderSize > 0 && m_borderColor) CRenderEngine::DrawBorder(hdc, m_rcItem, Scaled(m_borderSize), m_borderColor);
}

bool CControlUI::DrawImage(HDC hdc, const std::wstring& desc) {
    // The image is positioned within m_rcItem and clipped to m_rcPaint, so DoPaint must have
    // filled m_rcPaint first.
    return CRenderEngine::DrawImageString(hdc, m_manager, m_rcItem, m_rcPaint, desc);
}

void CControlUI::Invalidate() {
    // Hidden or unattached controls queue no repaint.
    if (m_manager && IsVisible()) m_manager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
    if (m_manager) m_manager->NeedUpdate();
}

// Without a manager, values pass through unscaled, as at 96 DPI.
int CControlUI::Scaled(int value) const { return m_manager ? m_manager->Scale(value) : value; }

RECT CControlUI::Scaled(const RECT& rc) const { return m_manager ? m_manager->Scale(rc) : rc; }

bool CControlUI::IsHighContrast() const { return m_manager && m_manager->IsHighContrast(); }

void CControlUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    // Fields are written directly: nothing is marshalled to the window's thread, nothing is
    // invalidated and no accessibility event is raised.
    if (name == L"name") m_name = value;
    else if (name == L"text") m_text = value;
    else if (name == L"tooltip") m_toolTip = value;
    else if (name == L"accname") m_accName = value;
    else if (name == L"float") m_float = ParseBool(value);
    else if (name == L"pos") {
        UiRect rc;
        // "pos" also sets the fixed size, but only from a positive Width() or Height(). A zero
        // extent keeps any earlier "width" or "height".
        if (ParseRect(value, rc)) {
            m_rcFloat = RECT{rc.left, rc.top, rc.right, rc.bottom};
            if (rc.Width() > 0) m_fixed.cx = rc.Width();
            if (rc.Height() > 0) m_fixed.cy = rc.Height();
        }
    } else if (name == L"padding") {
        UiRect rc;
        if (ParseRect(value, rc)) m_rcPadding = RECT{rc.left, rc.top, rc.right, rc.bottom};
    } else if (name == L"width") m_fixed.cx = ParseInt(value, 0);
    else if (name == L"height") m_fixed.cy = ParseInt(value, 0);
    else if (name == L"visible") m_visible = ParseBool(value);
    else if (name == L"enabled") m_enabled = ParseBool(value);
    else if (name == L"mouse") m_mouseEnabled = ParseBool(value);
    else if (name == L"tabstop" || name == L"keyboard") m_tabStop = ParseBool(value);
    else if (name == L"shortcut") { if (!value.empty()) SetShortcut(value[0]); }
    else if (name == L"bkcolor") { uint32_t c; if (ParseColor(value, c)) m_bkColor = c; }
    else if (name == L"bordercolor") { uint32_t c; if (ParseColor(value, c)) m_borderColor = c; }
    else if (name == L"bordersize") m_borderSize = ParseInt(value, 0);
    else if (name == L"bkimage") m_bkImage = value;
    // Anything else (for example a misspelt "hight") is ignored on purpose.
}

} // namespace UiLib
