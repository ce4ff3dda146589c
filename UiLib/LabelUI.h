#pragma once
#include "UiLib/ControlUI.h"

namespace UiLib {

// Single-line text with font, alignment, colour and padding; its background
// image can be clipped to a rounded rectangle ("borderround").
class CLabelUI : public CControlUI {
public:
    CLabelUI();
    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    DWORD GetTextColor() const { return m_textColor; }
    void SetTextColor(DWORD argb);
    DWORD GetDisabledTextColor() const { return m_disabledTextColor; }
    int GetFont() const { return m_font; }
    UINT GetTextStyle() const { return m_textStyle; }
    RECT GetTextPadding() const { return m_rcTextPadding; }
    SIZE GetBorderRound() const { return m_borderRound; }

    void PaintBkImage(HDC hdc) override;
    void PaintText(HDC hdc) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

    // Static text when it has a text; a picture when it only has an image and a name.
    long GetAccRole() const override;
    DWORD GetAccState() const override;

protected:
    void PaintTextIn(HDC hdc, const RECT& rc);
    // The colour the text is drawn in now (state, high contrast).
    virtual DWORD TextColorNow() const;

    DWORD m_textColor = 0xFF000000;
    DWORD m_disabledTextColor = 0xFFA7A6AA;
    int m_font = -1;
    UINT m_textStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding{0, 0, 0, 0};
    SIZE m_borderRound{0, 0};
};

} // namespace UiLib
