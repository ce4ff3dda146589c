#pragma once
#include "UiLib/ButtonUI.h"

namespace UiLib {

// A button with a selected state. Options sharing a "group" act as radio
// buttons; without a group a click toggles. Raises "selectchanged" when the
// state changes, then "click".
class COptionUI : public CButtonUI {
public:
    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    bool IsSelected() const { return m_selected; }
    void Selected(bool selected); // thread-safe
    const std::wstring& GetGroup() const { return m_group; }

    bool Activate() override;
    void PaintStatusImage(HDC hdc) override;
    void PaintText(HDC hdc) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

    long GetAccRole() const override;
    DWORD GetAccState() const override;
    std::wstring GetAccDefaultAction() const override;

protected:
    void DoSelect(bool selected, bool notify);
    // Its text stands on the window, not on a face.
    DWORD TextColorNow() const override { return CLabelUI::TextColorNow(); }

    bool m_selected = false;
    std::wstring m_group;
    std::wstring m_selectedImage;
    std::wstring m_selectedHotImage;
    DWORD m_selectedTextColor = 0;
};

} // namespace UiLib
