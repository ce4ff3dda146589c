/*
 * Paints a text label with padding, alignment, colours and optional shortening of the text between
 * two marks, plus a background image that can have rounded corners. PaintText insets the item by
 * the scaled text padding, and PaintTextIn then takes the shown string from Shown's cache and the
 * colour from TextColorNow. Shown measures with the label's own font and style flags and remembers
 * its result for the same text, width and font. Setters go through RunOnUi, as in the base
 * control.
 */
#include "UiLib/LabelUI.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/RenderEngine.h"
#include "UiLib/Utils/AttrParse.h"
#include "UiLib/Utils/Handles.h"
#include "UiLib/Utils/TextFit.h"

#include <oleacc.h>

namespace UiLib {

CLabelUI::CLabelUI() = default;

std::wstring CLabelUI::GetClass() const { return L"LabelUI"; }

void* CLabelUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"Label") return this;
    return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextColor(DWORD argb) {
    RunOnUi([this, argb] {
        if (m_textColor == argb) return;
        m_textColor = argb;
        Invalidate();
    });
}

void CLabelUI::PaintBkImage(HDC hdc) {
    if (m_bkImage.empty()) return;
    // The corner radii are in layout units and scaled to the DPI; if both are zero or less, the
    // base painting is used unchanged.
    const SIZE round{Scaled(m_borderRound.cx), Scaled(m_borderRound.cy)};
    if (round.cx <= 0 && round.cy <= 0) {
        CControlUI::PaintBkImage(hdc);
        return;
    }
    // Drawn on a layer of its own and faded out past the rounded outline: a
    // clip region would leave stair-stepped corners.
    const int w = m_rcItem.right - m_rcItem.left, h = m_rcItem.bottom - m_rcItem.top;
    // The layer has the item's size; if it cannot be created, the image is skipped.
    DibSection layer(w, h);
    if (!layer) return;
    {
        MemoryDC mem(hdc);
        SelectGuard sel(mem.Get(), layer.Get());
        ::SetViewportOrgEx(mem.Get(), -m_rcItem.left, -m_rcItem.top, nullptr);
        CControlUI::PaintBkImage(mem.Get());
    }
    ::GdiFlush();
    CRenderEngine::RoundCorners(layer.Bits(), w, h, round.cx, round.cy);
    MemoryDC mem(hdc);
    SelectGuard sel(mem.Get(), layer.Get());
    // A constant alpha of 255 with AC_SRC_ALPHA uses the layer's own premultiplied per-pixel
    // alpha.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(hdc, m_rcItem.left, m_rcItem.top, w, h, mem.Get(), 0, 0, w, h, bf);
}

void CLabelUI::PaintText(HDC hdc) {
    const RECT pad = Scaled(m_rcTextPadding);
    RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
            m_rcItem.bottom - pad.bottom};
    PaintTextIn(hdc, rc);
}

void CLabelUI::SetShortenBetween(wchar_t open, wchar_t close) {
    RunOnUi([this, open, close] {
        m_shortenOpen = open;
        m_shortenClose = close;
        // -1 empties the width key, so Shown recomputes with the new marks on the next paint.
        m_shortenedWidth = -1;
        Invalidate();
    });
}

void CLabelUI::PaintTextIn(HDC hdc, const RECT& rc) {
    std::wstring text = GetText();
    if (text.empty()) return;
    CRenderEngine::DrawText(hdc, m_manager, rc, Shown(hdc, rc, text), TextColorNow(), m_font, m_textStyle);
}

const std::wstring& CLabelUI::Shown(HDC hdc, const RECT& rc, const std::wstring& text) {
    // An open mark of 0 turns shortening off.
    if (m_shortenOpen == 0) return text;
    const int width = rc.right - rc.left;
    const HFONT font = m_manager ? m_manager->GetFont(m_font) : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // The result is cached on text, width and font; a change in any of them recomputes it.
    if (text == m_shortenedFrom && width == m_shortenedWidth && font == m_shortenedFont) return m_shortened;
    // Measured as DrawText draws it: same font, same flags.
    MemoryDC mem(hdc);
    SelectGuard sel(mem.Get(), font);
    auto measure = [&](const std::wstring& candidate) {
        RECT box{0, 0, width, rc.bottom - rc.top};
        ::DrawTextW(mem.Get(), candidate.c_str(), static_cast<int>(candidate.size()), &box,
                    (m_textStyle & ~(DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) | DT_NOPREFIX | DT_CALCRECT);
        return static_cast<int>(box.right - box.left);
    };
    m_shortened = ShortenBetweenMarks(text, m_shortenOpen, m_shortenClose, width, measure);
    m_shortenedFrom = text;
    m_shortenedWidth = width;
    m_shortenedFont = font;
    return m_shortened;
}

DWORD CLabelUI::TextColorNow() const {
    // High contrast ignores the markup colours and uses the system's window text or gray text
    // colour.
    if (IsHighContrast()) return CPaintManagerUI::SysColor(IsEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    return IsEnabled() ? m_textColor : m_disabledTextColor;
}

long CLabelUI::GetAccRole() const {
    if (!GetText().empty()) return ROLE_SYSTEM_STATICTEXT;
    // A label with text is static text. Without text, it is a graphic only when it has both an
    // image and an accname; otherwise it is hidden from screen readers.
    return !m_bkImage.empty() && !m_accName.empty() ? ROLE_SYSTEM_GRAPHIC : 0;
}

// Labels always report read-only in addition to the base state.
DWORD CLabelUI::GetAccState() const { return CControlUI::GetAccState() | STATE_SYSTEM_READONLY; }

void CLabelUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (name == L"align") {
        // Clears the horizontal alignment bits first. "center" is tested before "right", so
        // "centerright" centres, and any other value aligns left.
        m_textStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (value.find(L"center") != std::wstring::npos) m_textStyle |= DT_CENTER;
        else if (value.find(L"right") != std::wstring::npos) m_textStyle |= DT_RIGHT;
        else m_textStyle |= DT_LEFT;
    } else if (name == L"endellipsis") {
        if (ParseBool(value)) m_textStyle |= DT_END_ELLIPSIS;
        else m_textStyle &= ~DT_END_ELLIPSIS;
    } else if (name == L"font") {
        // An unparsable index gives -1.
        m_font = ParseInt(value, -1);
    } else if (name == L"textcolor") {
        uint32_t c;
        if (ParseColor(value, c)) m_textColor = c;
    } else if (name == L"disabledtextcolor") {
        uint32_t c;
        if (ParseColor(value, c)) m_disabledTextColor = c;
    } else if (name == L"textpadding") {
        UiRect rc;
        if (ParseRect(value, rc)) m_rcTextPadding = RECT{rc.left, rc.top, rc.right, rc.bottom};
    } else if (name == L"borderround") {
        UiSize sz;
        if (ParseSize(value, sz)) m_borderRound = SIZE{sz.cx, sz.cy};
    } else {
        // Any other name, including a misspelt one, goes to the base control.
        CControlUI::SetAttribute(name, value);
    }
}

} // namespace UiLib
