#pragma once
#include "UiLib/LabelUI.h"

namespace UiLib {

// A label with normal/hot/pushed/disabled images. "click" is raised when the
// left button goes up over the button that was pressed.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    bool IsHot() const { return (m_state & kHot) != 0; }
    bool IsPushed() const { return (m_state & kPushed) != 0; }

    const std::wstring& GetNormalImage() const { return m_normalImage; }
    const std::wstring& GetHotImage() const { return m_hotImage; }
    const std::wstring& GetPushedImage() const { return m_pushedImage; }
    const std::wstring& GetDisabledImage() const { return m_disabledImage; }
    void SetNormalImage(const std::wstring& desc);

    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hdc, const RECT& rcPaint) override;
    void PaintStatusImage(HDC hdc) override;
    void PaintText(HDC hdc) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

    long GetAccRole() const override;
    DWORD GetAccState() const override;
    std::wstring GetAccDefaultAction() const override;

protected:
    enum : unsigned { kHot = 1, kPushed = 2, kCaptured = 4 };
    void PaintButtonImages(HDC hdc);
    // High contrast: a face and frame in the system's button colours, with the
    // light parts of the normal image (its words or glyph) in the text colour.
    void PaintHighContrastFace(HDC hdc);
    bool IsLit() const { return IsEnabled() && (m_state & (kHot | kPushed)) != 0; }
    DWORD TextColorNow() const override;

    unsigned m_state = 0;
    std::wstring m_normalImage;
    std::wstring m_hotImage;
    std::wstring m_pushedImage;
    std::wstring m_disabledImage;
    std::wstring m_focusedImage;
    DWORD m_hotTextColor = 0;
    DWORD m_pushedTextColor = 0;
};

} // namespace UiLib
