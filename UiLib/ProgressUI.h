#pragma once
#include "UiLib/LabelUI.h"

namespace UiLib {

// Progress bar: the background image is the track, the fore image is drawn
// over the filled part (stretched into it, or cut when isstretchfore is false).
class CProgressUI : public CLabelUI {
public:
    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    int GetMinValue() const { return m_min; }
    int GetMaxValue() const { return m_max; }
    int GetValue() const { return m_value; }
    bool IsHorizontal() const { return m_horizontal; }
    void SetValue(int value); // thread-safe
    void SetMinValue(int value);
    void SetMaxValue(int value);
    const std::wstring& GetForeImage() const { return m_foreImage; }

    void PaintBkImage(HDC hdc) override;
    void PaintStatusImage(HDC hdc) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DoEvent(TEventUI& event) override;

    // The value as a percentage of the range, "45%".
    long GetAccRole() const override;
    std::wstring GetAccValue() const override;

private:
    // Screen readers hear of the value at most a few times a second.
    void AnnounceValue();

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    bool m_horizontal = true;
    bool m_stretchFore = true;
    std::wstring m_foreImage;
    DWORD m_lastAnnounced = 0;
    bool m_announcePending = false;
};

} // namespace UiLib
