/*
 * Builds a push button on top of the label. DoEvent keeps hot, pushed and captured bits in
 * m_state, driven by mouse and key events. Painting picks an image and a text colour from those
 * bits, and Activate raises the click notification through the paint manager. A press captures the
 * button, moving out clears only the pushed look, and only a release inside activates. In high
 * contrast the images give way to a face drawn in system colours.
 */
#include "UiLib/ButtonUI.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/RenderEngine.h"
#include "UiLib/Utils/AttrParse.h"

#include <oleacc.h>

#include <algorithm>

namespace UiLib {

namespace {
constexpr LPARAM kKeyRepeatBit = 1 << 30;  // WM_KEYDOWN: the key was already down
constexpr int kFocusCueInset = 3;
}  // namespace

// Text is centred on a single line, and the button is a Tab stop.
CButtonUI::CButtonUI() {
    m_textStyle = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    m_tabStop = true;
}

std::wstring CButtonUI::GetClass() const { return L"ButtonUI"; }

void* CButtonUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"Button") return this;
    return CLabelUI::GetInterface(name);
}

void CButtonUI::SetNormalImage(const std::wstring& desc) {
    // The lambda captures desc by value, so it does not depend on the caller's string.
    RunOnUi([this, desc] {
        m_normalImage = desc;
        Invalidate();
    });
}

bool CButtonUI::Activate() {
    // The click is raised only when the base activation succeeds and a manager is attached.
    if (!CControlUI::Activate()) return false;
    if (m_manager) m_manager->RaiseNotification(this, L"click");
    return true;
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        // A double-click counts as another press. A press is taken only when enabled and inside
        // the button.
        if (IsEnabled() && ::PtInRect(&m_rcItem, event.ptMouse)) {
            m_state |= kPushed | kCaptured;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_state & kCaptured) {
            bool inside = ::PtInRect(&m_rcItem, event.ptMouse) != FALSE;
            // While captured, the pushed bit follows whether the mouse is inside, and the button
            // repaints only when the bits change.
            unsigned next = inside ? (m_state | kPushed) : (m_state & ~kPushed);
            if (next != m_state) { m_state = next; Invalidate(); }
        }
        return;
    case UIEVENT_BUTTONUP:
        if (m_state & kCaptured) {
            bool inside = ::PtInRect(&m_rcItem, event.ptMouse) != FALSE;
            // Both bits clear wherever the mouse is released, and only a release inside activates,
            // so dragging out cancels the click.
            m_state &= ~(kPushed | kCaptured);
            Invalidate();
            if (inside) Activate();
        }
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) { m_state |= kHot; Invalidate(); }
        return;
    case UIEVENT_MOUSELEAVE:
        // Leaving clears hot even when the button is disabled.
        m_state &= ~kHot;
        Invalidate();
        return;
    case UIEVENT_KEYDOWN:
        // Enter and Space press the button; the repeats of a held key do not.
        if ((event.chKey == VK_RETURN || event.chKey == VK_SPACE) && (event.lParam & kKeyRepeatBit) == 0 &&
            IsEnabled())
            Activate();
        return;
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        // Focus changes repaint for the focused image or the dotted cue drawn in DoPaint.
        Invalidate();
        return;
    default:
        CLabelUI::DoEvent(event);
    }
}

void CButtonUI::PaintButtonImages(HDC hdc) {
    // The first image that applies wins: disabled, then pushed, then hot. A failed draw falls
    // through to the next one, down to the normal image. The focused image overlays only that
    // normal path.
    if (!IsEnabled() && !m_disabledImage.empty() && DrawImage(hdc, m_disabledImage)) return;
    if (IsEnabled()) {
        if ((m_state & kPushed) && !m_pushedImage.empty() && DrawImage(hdc, m_pushedImage)) return;
        if ((m_state & kHot) && !m_hotImage.empty() && DrawImage(hdc, m_hotImage)) return;
    }
    if (!m_normalImage.empty()) DrawImage(hdc, m_normalImage);
    if (IsFocused() && !m_focusedImage.empty()) DrawImage(hdc, m_focusedImage);
}

void CButtonUI::PaintStatusImage(HDC hdc) {
    if (IsHighContrast()) PaintHighContrastFace(hdc);
    else PaintButtonImages(hdc);
}

void CButtonUI::PaintHighContrastFace(HDC hdc) {
    // Lit means enabled and hot or pushed; a lit face takes the highlight colour.
    CRenderEngine::DrawColor(hdc, m_rcItem, CPaintManagerUI::SysColor(IsLit() ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    CRenderEngine::DrawBorder(hdc, m_rcItem, std::max(1, Scaled(1)), CPaintManagerUI::SysColor(COLOR_BTNTEXT));
    if (!m_normalImage.empty()) CRenderEngine::DrawImageGlyph(hdc, m_manager, m_rcItem, m_normalImage, TextColorNow());
}

DWORD CButtonUI::TextColorNow() const {
    if (!IsHighContrast()) return CLabelUI::TextColorNow();
    // The colour is grey when disabled, highlight text when lit, and button text otherwise.
    return CPaintManagerUI::SysColor(!IsEnabled() ? COLOR_GRAYTEXT : IsLit() ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
}

long CButtonUI::GetAccRole() const { return ROLE_SYSTEM_PUSHBUTTON; }

DWORD CButtonUI::GetAccState() const {
    DWORD state = CControlUI::GetAccState();
    if (m_state & kHot) state |= STATE_SYSTEM_HOTTRACKED;
    // Hot and pushed add hot-tracked and pressed to the base state.
    if (m_state & kPushed) state |= STATE_SYSTEM_PRESSED;
    return state;
}

std::wstring CButtonUI::GetAccDefaultAction() const { return L"按下"; }

void CButtonUI::DoPaint(HDC hdc, const RECT& rcPaint) {
    CLabelUI::DoPaint(hdc, rcPaint);
    RECT visible;
    // The cue is skipped when a focused image exists, when the manager hides focus cues, or when
    // the paint area misses the button.
    if (!IsFocused() || !m_manager || !m_manager->ShowsFocusCues() || !m_focusedImage.empty() ||
        !::IntersectRect(&visible, &rcPaint, &m_rcItem))
        return;
    // The system's dotted outline, inverted over whatever the images drew,
    // so it shows on light and dark buttons alike.
    RECT cue = m_rcItem;
    ::InflateRect(&cue, -Scaled(kFocusCueInset), -Scaled(kFocusCueInset));
    // A button narrower or shorter than twice the inset leaves an empty rectangle, and no cue is
    // drawn.
    if (!::IsRectEmpty(&cue)) ::DrawFocusRect(hdc, &cue);
}

void CButtonUI::PaintText(HDC hdc) {
    DWORD normal = m_textColor;
    if (IsEnabled()) {
        // A zero colour means unset, so the normal colour stays. The swap lasts only while the
        // label paints, and m_textColor is restored afterwards.
        if ((m_state & kPushed) && m_pushedTextColor) m_textColor = m_pushedTextColor;
        else if ((m_state & kHot) && m_hotTextColor) m_textColor = m_hotTextColor;
    }
    CLabelUI::PaintText(hdc);
    m_textColor = normal;
}

void CButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (name == L"normalimage") m_normalImage = value;
    else if (name == L"hotimage") m_hotImage = value;
    else if (name == L"pushedimage") m_pushedImage = value;
    else if (name == L"disabledimage") m_disabledImage = value;
    else if (name == L"focusedimage") m_focusedImage = value;
    else if (name == L"hottextcolor") { uint32_t c; if (ParseColor(value, c)) m_hotTextColor = c; }
    else if (name == L"pushedtextcolor") { uint32_t c; if (ParseColor(value, c)) m_pushedTextColor = c; }
    else CLabelUI::SetAttribute(name, value);
}

} // namespace UiLib
