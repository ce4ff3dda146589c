/*
 * Turns a button into a selectable option: activation toggles it, or, with a group, selects it and
 * deselects every other option of that group found in the manager's tree. Each change repaints the
 * control, tells accessibility clients and may raise "selectchanged". Painting swaps in the
 * selected images and text colour, or draws a plain box in high contrast.
 */
#include "UiLib/OptionUI.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/RenderEngine.h"
#include "UiLib/Utils/AttrParse.h"
#include "UiLib/Utils/ImageDesc.h"

#include <oleacc.h>

#include <algorithm>
#include <vector>

namespace UiLib {

std::wstring COptionUI::GetClass() const { return L"OptionUI"; }

void* COptionUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"Option") return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::Selected(bool selected) {
    // The change runs through RunOnUi, and selecting this way also raises "selectchanged".
    RunOnUi([this, selected] { DoSelect(selected, true); });
}

void COptionUI::DoSelect(bool selected, bool notify) {
    // Returning when nothing changes also ends the mutual calls between options of a group.
    if (m_selected == selected) return;
    m_selected = selected;
    if (selected && !m_group.empty() && m_manager && m_manager->GetRoot()) {
        std::vector<CControlUI*> all;
        m_manager->GetRoot()->CollectTree(all);
        for (CControlUI* c : all) {
            if (c == this) continue;
            // Controls that are not options answer null here, so only options are compared by
            // group.
            auto* other = static_cast<COptionUI*>(c->GetInterface(L"Option"));
            if (other && other->m_group == m_group) other->DoSelect(false, notify);
        }
    }
    Invalidate();
    if (m_manager) m_manager->NotifyAccessible(EVENT_OBJECT_STATECHANGE, this);
    if (notify && m_manager) m_manager->RaiseNotification(this, L"selectchanged");
}

bool COptionUI::Activate() {
    if (!CControlUI::Activate()) return false;
    // In a group, activating an already selected option changes nothing, yet "click" is still
    // raised.
    if (m_group.empty()) DoSelect(!m_selected, true);
    else DoSelect(true, true);
    if (m_manager) m_manager->RaiseNotification(this, L"click");
    return true;
}

void COptionUI::PaintStatusImage(HDC hdc) {
    if (IsHighContrast()) {
        // A box where the normal image goes, filled when selected.
        ImageDesc desc;
        RECT box = m_rcItem;
        if (ParseImageDesc(m_normalImage, desc) && !desc.dest.IsZero()) {
            box = Scaled(RECT{desc.dest.left, desc.dest.top, desc.dest.right, desc.dest.bottom});
            ::OffsetRect(&box, m_rcItem.left, m_rcItem.top);
        }
        const int frame = std::max(1, Scaled(1));
        CRenderEngine::DrawBorder(hdc, box, frame, TextColorNow());
        ::InflateRect(&box, -2 * frame, -2 * frame);
        if (m_selected) CRenderEngine::DrawColor(hdc, box, CPaintManagerUI::SysColor(COLOR_HIGHLIGHT));
        return;
    }
    if (m_selected) {
        // A draw that fails falls through to the plain selected image and then to the button's own
        // images.
        if ((m_state & kHot) && !m_selectedHotImage.empty() && DrawImage(hdc, m_selectedHotImage)) return;
        if (!m_selectedImage.empty() && DrawImage(hdc, m_selectedImage)) return;
    }
    CButtonUI::PaintStatusImage(hdc);
}

void COptionUI::PaintText(HDC hdc) {
    DWORD normal = m_textColor;
    // The colour is swapped only for the base paint and restored after it; 0 means no selected
    // colour was set.
    if (m_selected && m_selectedTextColor && IsEnabled()) m_textColor = m_selectedTextColor;
    CButtonUI::PaintText(hdc);
    m_textColor = normal;
}

long COptionUI::GetAccRole() const { return ROLE_SYSTEM_RADIOBUTTON; }

DWORD COptionUI::GetAccState() const {
    return CButtonUI::GetAccState() | (m_selected ? STATE_SYSTEM_CHECKED : 0);
}

std::wstring COptionUI::GetAccDefaultAction() const { return L"选中"; }

void COptionUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    // Read from markup, "selected" is stored directly: no group is cleared and nothing is
    // notified.
    if (name == L"selected") m_selected = ParseBool(value);
    else if (name == L"group") m_group = value;
    else if (name == L"selectedimage") m_selectedImage = value;
    else if (name == L"selectedhotimage") m_selectedHotImage = value;
    else if (name == L"selectedtextcolor") { uint32_t c; if (ParseColor(value, c)) m_selectedTextColor = c; }
    else CButtonUI::SetAttribute(name, value);
}

} // namespace UiLib
