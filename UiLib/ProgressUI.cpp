/*
 * A progress bar built on the label control keeps a min/max/value range, draws its fore image over
 * the filled part that ProgressFillRect computes, and reports value changes to accessibility
 * clients. The value, min and max setters hand their change to RunOnUi, then repaint.
 * AnnounceValue and DoEvent share m_lastAnnounced and m_announcePending to limit value-change
 * events: a change either notifies at once or starts a control timer whose tick sends the
 * notification later. In high contrast the track becomes a system-colour border and the fill a
 * solid highlight rectangle.
 */
#include "UiLib/ProgressUI.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/RenderEngine.h"
#include "UiLib/Utils/AttrParse.h"
#include "UiLib/Utils/DisplayScale.h"
#include "UiLib/Utils/ImageDesc.h"
#include "UiLib/Utils/ProgressFill.h"

#include <oleacc.h>

#include <algorithm>

namespace UiLib {

namespace {
// At most one value-change notification per 250 ms, about four a second.
constexpr DWORD kAnnounceGapMs = 250;
// Timer id that DoEvent uses to pick out its own tick from other timers.
constexpr UINT kAnnounceTimer = 1;
}  // namespace

std::wstring CProgressUI::GetClass() const { return L"ProgressUI"; }

void* CProgressUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"Progress") return this;
    return CLabelUI::GetInterface(name);
}

void CProgressUI::SetValue(int value) {
    RunOnUi([this, value] {
        // An unchanged value causes no repaint and no accessibility event.
        if (m_value == value) return;
        m_value = value;
        Invalidate();
        AnnounceValue();
    });
}

void CProgressUI::AnnounceValue() {
    // While a timer is pending, later changes add nothing; the timer's single notification covers
    // the newest value.
    if (!m_manager || m_announcePending) return;
    const DWORD now = ::GetTickCount();
    // Unsigned subtraction survives GetTickCount wrapping: last 0xFFFFFF00 and now 100 give a
    // difference of 356, which is at least 250.
    if (now - m_lastAnnounced >= kAnnounceGapMs) {
        m_lastAnnounced = now;
        m_manager->NotifyAccessible(EVENT_OBJECT_VALUECHANGE, this);
    } else {
        // The latest value goes out when the gap is over.
        m_announcePending = m_manager->StartControlTimer(this, kAnnounceTimer, kAnnounceGapMs);
    }
}

void CProgressUI::DoEvent(TEventUI& event) {
    // Other events, and timers with other ids, go to the label.
    if (event.Type != UIEVENT_TIMER || event.wParam != kAnnounceTimer) return CLabelUI::DoEvent(event);
    // Stopping the timer makes each delayed announcement fire only once.
    m_manager->StopControlTimer(this, kAnnounceTimer);
    m_announcePending = false;
    m_lastAnnounced = ::GetTickCount();
    m_manager->NotifyAccessible(EVENT_OBJECT_VALUECHANGE, this);
}

long CProgressUI::GetAccRole() const { return ROLE_SYSTEM_PROGRESSBAR; }

std::wstring CProgressUI::GetAccValue() const {
    // An empty or inverted range is treated as min..min+1, so the division below never divides by
    // zero; min 0, max 0, value 5 gives "100%".
    const int max = m_max > m_min ? m_max : m_min + 1;
    const int value = std::clamp(m_value, m_min, max);
    // The 64-bit product cannot overflow for wide ranges; min 0, max 200, value 90 gives
    // 90*100/200 = "45%", truncated.
    return std::to_wstring((static_cast<long long>(value) - m_min) * 100 / (max - m_min)) + L"%";
}

void CProgressUI::PaintBkImage(HDC hdc) {
    if (!IsHighContrast()) return CLabelUI::PaintBkImage(hdc);
    // The border is at least one pixel thick even when Scaled(1) rounds to zero.
    CRenderEngine::DrawBorder(hdc, m_rcItem, std::max(1, Scaled(1)), CPaintManagerUI::SysColor(COLOR_WINDOWTEXT));
}

void CProgressUI::SetMinValue(int value) {
    RunOnUi([this, value] { m_min = value; Invalidate(); });
}

void CProgressUI::SetMaxValue(int value) {
    RunOnUi([this, value] { m_max = value; Invalidate(); });
}

void CProgressUI::PaintStatusImage(HDC hdc) {
    if (m_foreImage.empty()) return;
    ImageDesc desc;
    if (!ParseImageDesc(m_foreImage, desc)) return;
    const int w = m_rcItem.right - m_rcItem.left, h = m_rcItem.bottom - m_rcItem.top;
    // The fill rectangle is relative to the control's top-left corner, not to the window.
    UiRect fill = ProgressFillRect(m_min, m_max, m_value, w, h, m_horizontal);
    if (fill.IsEmpty()) return;
    if (IsHighContrast()) {
        // The fill is shifted into window coordinates for the solid high-contrast bar.
        RECT rc{m_rcItem.left + fill.left, m_rcItem.top + fill.top, m_rcItem.left + fill.right,
                m_rcItem.top + fill.bottom};
        CRenderEngine::DrawColor(hdc, rc, CPaintManagerUI::SysColor(COLOR_HIGHLIGHT));
        return;
    }
    desc.dest = fill; // in pixels of the control as it is laid out
    if (!m_stretchFore) {
        // Cut the image instead of stretching it: the filled part of the
        // image itself is shown (in its 100 % pixels).
        const int dpi = m_manager ? m_manager->GetDpi() : kBaseDpi;
        // The source cut is the fill mapped back to base-dpi size; at a dpi 1.5 times kBaseDpi, a
        // 150-pixel fill takes 100 source pixels. Clearing the corner stops nine-grid margins from
        // stretching the cut.
        desc.source = MapImageRect(fill, dpi, dpi, kBaseDpi, kBaseDpi);
        desc.corner = UiRect{};
    }
    // pixelDest is true because fill is already in device pixels.
    CRenderEngine::DrawImage(hdc, m_manager, m_rcItem, m_rcPaint, desc, true);
}

void CProgressUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    // Attributes are stored directly without invalidating; a value that is not a number falls back
    // to 0 for min and value and to 100 for max.
    if (name == L"min") m_min = ParseInt(value, 0);
    else if (name == L"max") m_max = ParseInt(value, 100);
    else if (name == L"value") m_value = ParseInt(value, 0);
    else if (name == L"hor") m_horizontal = ParseBool(value);
    else if (name == L"isstretchfore") m_stretchFore = ParseBool(value);
    else if (name == L"foreimage") m_foreImage = value;
    else CLabelUI::SetAttribute(name, value);
}

} // namespace UiLib
