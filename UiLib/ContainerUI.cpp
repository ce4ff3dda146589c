/*
 * A container owns its children. Adding one hands it to the paint manager, or only sets its
 * parent, and removing or destroying the container deletes it. SetPos gives each visible
 * non-floating child the inner rectangle, while floating children use their own offsets;
 * ArrangeAlong instead lays children out in a row or column. Hit testing walks children from last
 * to first, and the tree walk lists each container before its children.
 */
#include "UiLib/ContainerUI.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/Utils/AttrParse.h"
#include "UiLib/Utils/Handles.h"

#include <algorithm>

namespace UiLib {

CContainerUI::~CContainerUI() {
    // Children are owned, so destroying the container destroys the whole subtree.
    for (CControlUI* c : m_items) delete c;
}

std::wstring CContainerUI::GetClass() const { return L"ContainerUI"; }

void* CContainerUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"Container") return this;
    return CControlUI::GetInterface(name);
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // An index equal to the count appends. The child takes this container's visibility before the
    // manager sets it up.
    if (!control || index < 0 || index > GetCount()) return false;
    m_items.insert(m_items.begin() + index, control);
    control->SetInternVisible(IsVisible());
    if (m_manager) m_manager->InitControls(control, this);
    else control->SetManager(nullptr, this);
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control) {
    auto it = std::find(m_items.begin(), m_items.end(), control);
    if (it == m_items.end()) return false;
    m_items.erase(it);
    // Removing deletes the control, so the caller's pointer is no longer usable.
    delete control;
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    // The list is emptied before the deletes run, so m_items is already empty while children are
    // destroyed.
    items.swap(m_items);
    for (CControlUI* c : items) delete c;
    NeedUpdate();
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    for (CControlUI* c : m_items) c->SetManager(manager, this);
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    // Children take the container's resulting visibility, so hiding a container hides its subtree.
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

RECT CContainerUI::InnerRect(const RECT& rc) const {
    const RECT inset = Scaled(m_rcInset);
    RECT inner{rc.left + inset.left, rc.top + inset.top, rc.right - inset.right, rc.bottom - inset.bottom};
    // An inset larger than the rectangle collapses it to zero width or height instead of inverting
    // it. Example: width 10 with insets 8 and 8 gives right = left.
    if (inner.right < inner.left) inner.right = inner.left;
    if (inner.bottom < inner.top) inner.bottom = inner.top;
    return inner;
}

void CContainerUI::PlaceFloat(CControlUI* child, const RECT& rc) {
    const RECT& given = child->GetFloatPos();
    const RECT pos = Scaled(given);
    RECT r{rc.left + pos.left, rc.top + pos.top, rc.left + pos.right, rc.top + pos.bottom};
    // The float rectangle is offsets from the container's top-left. An empty width or height falls
    // back to the fixed size. Example: given {10,5,10,25} with fixed width 40 at scale 1 spans
    // left+10 to left+50 and top+5 to top+25.
    if (given.right <= given.left && child->GetFixedWidth() > 0) r.right = r.left + Scaled(child->GetFixedWidth());
    if (given.bottom <= given.top && child->GetFixedHeight() > 0) r.bottom = r.top + Scaled(child->GetFixedHeight());
    child->SetPos(r);
}

void CContainerUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    const RECT inner = InnerRect(m_rcItem);
    for (CControlUI* c : m_items) {
        // Hidden children keep their old positions.
        if (!c->IsOwnVisible()) continue;
        if (c->IsFloat()) PlaceFloat(c, m_rcItem);
        else c->SetPos(inner);
    }
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
    if (!IsVisible() || !::PtInRect(&m_rcItem, pt)) return nullptr;
    // Later children are painted on top, so they are hit first.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (CControlUI* hit = (*it)->FindControlAt(pt)) return hit;
    }
    // The container itself counts as a hit only when mouse-enabled; otherwise the result is null.
    return m_mouseEnabled ? this : nullptr;
}

void CContainerUI::CollectTree(std::vector<CControlUI*>& out) {
    // Pre-order; positions in this list become accessible child ids.
    out.push_back(this);
    for (CControlUI* c : m_items) c->CollectTree(out);
}

void CContainerUI::DoPaint(HDC hdc, const RECT& rcPaint) {
    RECT clip;
    if (!::IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    CControlUI::DoPaint(hdc, rcPaint);
    SavedDC saved(hdc);
    ::IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
    for (CControlUI* c : m_items) {
        if (!c->IsVisible()) continue;
        RECT childClip;
        // Each visible child that meets the clip paints within it.
        if (::IntersectRect(&childClip, &clip, &c->GetPos())) c->DoPaint(hdc, clip);
    }
}

void CContainerUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (name == L"inset") {
        UiRect rc;
        if (ParseRect(value, rc)) m_rcInset = RECT{rc.left, rc.top, rc.right, rc.bottom};
    } else if (name == L"childpadding") {
        // A value that does not parse becomes 0. A malformed inset is ignored and the old one
        // stays.
        m_childPadding = ParseInt(value, 0);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// Fixed sizes first; the rest of the length is shared equally among the
// stretching children, the last one taking the rounding remainder.
void CContainerUI::ArrangeAlong(bool horizontal) {
    const RECT inner = InnerRect(m_rcItem);
    const int length = horizontal ? inner.right - inner.left : inner.bottom - inner.top;
    auto along = [this, horizontal](CControlUI* c) {
        return Scaled(horizontal ? c->GetFixedWidth() : c->GetFixedHeight());
    };
    auto across = [this, horizontal](CControlUI* c) {
        return Scaled(horizontal ? c->GetFixedHeight() : c->GetFixedWidth());
    };
    const int childPadding = Scaled(m_childPadding);
    auto before = [horizontal](const RECT& pad) { return horizontal ? pad.left : pad.top; };
    auto after = [horizontal](const RECT& pad) { return horizontal ? pad.right : pad.bottom; };

    // The first pass counts padding, fixed lengths and the children that stretch, over the same
    // visible, non-floating children that the second pass lays out.
    int fixedTotal = 0, stretchCount = 0, flowCount = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        ++flowCount;
        RECT pad = Scaled(c->GetPadding());
        fixedTotal += before(pad) + after(pad);
        if (along(c) > 0) fixedTotal += along(c);
        else ++stretchCount;
    }
    // Gaps go only between flowing children: three children with padding 5 add 10.
    if (flowCount > 1) fixedTotal += (flowCount - 1) * childPadding;
    // If fixed parts exceed the length, stretching children get zero.
    const int spare = length > fixedTotal ? length - fixedTotal : 0;

    int pos = horizontal ? inner.left : inner.top, stretchSeen = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsOwnVisible()) continue;
        if (c->IsFloat()) { PlaceFloat(c, m_rcItem); continue; }
        RECT pad = Scaled(c->GetPadding());
        int size = along(c);
        if (size <= 0) {
            ++stretchSeen;
            // Example: spare 100 shared by 3 gives 33, 33 and the last 34.
            size = stretchSeen == stretchCount ? spare - (spare / stretchCount) * (stretchCount - 1)
                                               : spare / stretchCount;
        }
        const int crossStart = horizontal ? inner.top + pad.top : inner.left + pad.left;
        // A zero cross size stretches the child to the inner edge, less its padding.
        const int crossEnd = across(c) > 0 ? crossStart + across(c)
                                           : (horizontal ? inner.bottom - pad.bottom : inner.right - pad.right);
        pos += before(pad);
        c->SetPos(horizontal ? RECT{pos, crossStart, pos + size, crossEnd}
                             : RECT{crossStart, pos, crossEnd, pos + size});
        // The advance includes the child's trailing padding and the gap, so the next child starts
        // after both.
        pos += size + after(pad) + childPadding;
    }
}

} // namespace UiLib
