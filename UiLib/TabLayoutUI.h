#pragma once
#include "UiLib/ContainerUI.h"

namespace UiLib {

// Pages on top of each other; only the selected one is visible.
class CTabLayoutUI : public CContainerUI {
public:
    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;

    int GetCurSel() const { return m_curSel; }
    // Thread-safe; raises "tabselect" (wParam new page, lParam old page).
    void SelectItem(int index);
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    void DoSelectItem(int index);
    void ApplySelection();

    int m_curSel = 0;
};

} // namespace UiLib
