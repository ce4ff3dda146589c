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

    // A text too wide for the label is shortened between these marks (see
    // ShortenBetweenMarks), measured with the label's font at its width when
    // it is painted; the text itself stays whole. 0, 0: drawn as it is.
    void SetShortenBetween(wchar_t open, wchar_t close);

    void PaintBkImage(HDC hdc) override;
    void PaintText(HDC hdc) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

    // Static text when it has a text; a picture when it only has an image and a name.
    long GetAccRole() const override;
    DWORD GetAccState() const override;

protected:
    void PaintTextIn(HDC hdc, const RECT& rc);
    // The text as it is drawn in rc: shortened when SetShortenBetween asks.
    const std::wstring& Shown(HDC hdc, const RECT& rc, const std::wstring& text);
    // The colour the text is drawn in now (state, high contrast).
    virtual DWORD TextColorNow() const;

    DWORD m_textColor = 0xFF000000;
    DWORD m_disabledTextColor = 0xFFA7A6AA;
    int m_font = -1;
    UINT m_textStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding{0, 0, 0, 0};
    SIZE m_borderRound{0, 0};
    wchar_t m_shortenOpen = 0, m_shortenClose = 0;
    // The last shortening and what it was made for.
    std::wstring m_shortenedFrom, m_shortened;
    int m_shortenedWidth = -1;
    HFONT m_shortenedFont = nullptr;
};

} // namespace UiLib
