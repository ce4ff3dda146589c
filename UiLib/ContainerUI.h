#pragma once
#include "UiLib/ControlUI.h"

#include <vector>

namespace UiLib {

// A control that owns child controls. Children without "float" fill the inner
// rectangle; floating children sit at their "pos" relative to this control.
class CContainerUI : public CControlUI {
public:
    ~CContainerUI() override;

    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    virtual bool Remove(CControlUI* control); // deletes it
    virtual void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;

    RECT GetInset() const { return m_rcInset; }
    int GetChildPadding() const { return m_childPadding; }

    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    void SetInternVisible(bool visible) override;
    void SetPos(RECT rc) override;
    CControlUI* FindControlAt(POINT pt) override;
    void CollectTree(std::vector<CControlUI*>& out) override;
    void DoPaint(HDC hdc, const RECT& rcPaint) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

protected:
    RECT InnerRect(const RECT& rc) const;
    void PlaceFloat(CControlUI* child, const RECT& rc);
    // Flowing children one after another along one axis (floating ones keep their pos).
    void ArrangeAlong(bool horizontal);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset{0, 0, 0, 0};
    int m_childPadding = 0;
};

} // namespace UiLib
