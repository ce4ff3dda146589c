#include "UiLib/ProgressUI.h"
#include "UiLib/RenderEngine.h"
#include "UiLib/Utils/AttrParse.h"
#include "UiLib/Utils/ImageDesc.h"
#include "UiLib/Utils/ProgressFill.h"

namespace UiLib {

std::wstring CProgressUI::GetClass() const { return L"ProgressUI"; }

void* CProgressUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"Progress") return this;
    return CLabelUI::GetInterface(name);
}

void CProgressUI::SetValue(int value) {
    RunOnUi([this, value] {
        if (m_value == value) return;
        m_value = value;
        Invalidate();
    });
}

void CProgressUI::SetMinValue(int value) {
    RunOnUi([this, value] { m_min = value; Invalidate(); });
}

void CProgressUI::SetMaxValue(int value) {
    RunOnUi([this, value] { m_max = value; Invalidate(); });
}

void CProgressUI::PaintStatusImage(HDC hdc) {
    if (m_foreImage.empty()) return;
    ImageDesc desc;
    if (!ParseImageDesc(m_foreImage, desc)) return;
    const int w = m_rcItem.right - m_rcItem.left, h = m_rcItem.bottom - m_rcItem.top;
    UiRect fill = ProgressFillRect(m_min, m_max, m_value, w, h, m_horizontal);
    if (fill.IsEmpty()) return;
    desc.dest = fill;
    if (!m_stretchFore) {
        // Cut the image instead of stretching it: the filled part of the
        // image itself is shown.
        desc.source = fill;
        desc.corner = UiRect{};
    }
    CRenderEngine::DrawImage(hdc, m_manager, m_rcItem, m_rcPaint, desc);
}

void CProgressUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (name == L"min") m_min = ParseInt(value, 0);
    else if (name == L"max") m_max = ParseInt(value, 100);
    else if (name == L"value") m_value = ParseInt(value, 0);
    else if (name == L"hor") m_horizontal = ParseBool(value);
    else if (name == L"isstretchfore") m_stretchFore = ParseBool(value);
    else if (name == L"foreimage") m_foreImage = value;
    else CLabelUI::SetAttribute(name, value);
}

} // namespace UiLib
