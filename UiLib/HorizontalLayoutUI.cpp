#include "UiLib/HorizontalLayoutUI.h"

namespace UiLib {

std::wstring CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"HorizontalLayout") return this;
    return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    const RECT inner = InnerRect(m_rcItem);
    const int available = inner.right - inner.left;

    int fixedTotal = 0, stretchCount = 0, flowCount = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        ++flowCount;
        RECT pad = c->GetPadding();
        fixedTotal += pad.left + pad.right;
        if (c->GetFixedWidth() > 0) fixedTotal += c->GetFixedWidth();
        else ++stretchCount;
    }
    if (flowCount > 1) fixedTotal += (flowCount - 1) * m_childPadding;
    const int spare = available > fixedTotal ? available - fixedTotal : 0;

    int x = inner.left, stretchSeen = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsOwnVisible()) continue;
        if (c->IsFloat()) { PlaceFloat(c, m_rcItem); continue; }
        RECT pad = c->GetPadding();
        int w = c->GetFixedWidth();
        if (w <= 0) {
            ++stretchSeen;
            w = stretchSeen == stretchCount ? spare - (spare / stretchCount) * (stretchCount - 1)
                                            : spare / stretchCount;
        }
        int top = inner.top + pad.top;
        int bottom = c->GetFixedHeight() > 0 ? top + c->GetFixedHeight() : inner.bottom - pad.bottom;
        x += pad.left;
        c->SetPos(RECT{x, top, x + w, bottom});
        x += w + pad.right + m_childPadding;
    }
}

} // namespace UiLib
