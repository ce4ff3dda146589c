#include "UiLib/VerticalLayoutUI.h"

namespace UiLib {

std::wstring CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"VerticalLayout") return this;
    return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    const RECT inner = InnerRect(m_rcItem);
    const int available = inner.bottom - inner.top;

    int fixedTotal = 0, stretchCount = 0, flowCount = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        ++flowCount;
        RECT pad = c->GetPadding();
        fixedTotal += pad.top + pad.bottom;
        if (c->GetFixedHeight() > 0) fixedTotal += c->GetFixedHeight();
        else ++stretchCount;
    }
    if (flowCount > 1) fixedTotal += (flowCount - 1) * m_childPadding;
    const int spare = available > fixedTotal ? available - fixedTotal : 0;

    int y = inner.top, stretchSeen = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsOwnVisible()) continue;
        if (c->IsFloat()) { PlaceFloat(c, m_rcItem); continue; }
        RECT pad = c->GetPadding();
        int h = c->GetFixedHeight();
        if (h <= 0) {
            // The last stretching child takes the rounding remainder.
            ++stretchSeen;
            h = stretchSeen == stretchCount ? spare - (spare / stretchCount) * (stretchCount - 1)
                                            : spare / stretchCount;
        }
        int left = inner.left + pad.left;
        int right = c->GetFixedWidth() > 0 ? left + c->GetFixedWidth() : inner.right - pad.right;
        y += pad.top;
        c->SetPos(RECT{left, y, right, y + h});
        y += h + pad.bottom + m_childPadding;
    }
}

} // namespace UiLib
