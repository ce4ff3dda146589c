/*
 * The container's children are stacked pages, and m_curSel indexes the one shown. Adding,
 * removing, selecting and the selectedid attribute all adjust m_curSel and then call
 * ApplySelection, which sets each page's visibility and asks for layout. SelectItem hands the
 * change to RunOnUi; DoSelectItem then repaints the window, tells accessibility clients that the
 * content was reordered and raises the tabselect notification.
 */
#include "UiLib/TabLayoutUI.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/Utils/AttrParse.h"

namespace UiLib {

std::wstring CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

void* CTabLayoutUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"TabLayout") return this;
    return CContainerUI::GetInterface(name);
}

void CTabLayoutUI::ApplySelection() {
    // Page visibility is the page's own flag, so hidden pages keep their
    // children out of painting, hit tests and the tab order.
    for (int i = 0; i < GetCount(); ++i) m_items[static_cast<size_t>(i)]->SetVisibleNow(i == m_curSel);
    // Visibility changes need a new layout pass.
    NeedUpdate();
}

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    // An insertion at or before the selected page moves that page one place on, so m_curSel
    // follows it: with m_curSel 2, inserting at 1 makes it 3.
    if (index <= m_curSel && GetCount() > 1 && index != GetCount() - 1) ++m_curSel;
    ApplySelection();
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
    int index = GetItemIndex(control);
    if (!CContainerUI::Remove(control)) return false;
    // Removing an earlier page shifts the selection down; removing the selected page selects page
    // 0, or -1 when no pages remain.
    if (index < m_curSel) --m_curSel;
    else if (index == m_curSel) m_curSel = GetCount() > 0 ? 0 : -1;
    ApplySelection();
    return true;
}

void CTabLayoutUI::RemoveAll() {
    CContainerUI::RemoveAll();
    m_curSel = 0;
}

void CTabLayoutUI::SelectItem(int index) {
    RunOnUi([this, index] { DoSelectItem(index); });
}

void CTabLayoutUI::DoSelectItem(int index) {
    // Out-of-range indexes and the current page do nothing and send no notification.
    if (index < 0 || index >= GetCount() || index == m_curSel) return;
    int old = m_curSel;
    m_curSel = index;
    ApplySelection();
    if (m_manager) {
        m_manager->Invalidate();
        // Another page: what a screen reader lists has changed.
        m_manager->NotifyAccessible(EVENT_OBJECT_REORDER, nullptr);
        m_manager->RaiseNotification(this, L"tabselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
    }
}

void CTabLayoutUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (name == L"selectedid") {
        // The parsed index is applied straight to m_curSel and ApplySelection, without
        // DoSelectItem's notifications.
        m_curSel = ParseInt(value, 0);
        ApplySelection();
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

} // namespace UiLib
