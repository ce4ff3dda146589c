#include "UiLib/CheckBoxUI.h"

namespace UiLib {

CCheckBoxUI::CCheckBoxUI() { m_textStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE; }

std::wstring CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

void* CCheckBoxUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"CheckBox") return this;
    return COptionUI::GetInterface(name);
}

void CCheckBoxUI::SetCheck(bool check) { Selected(check); }

} // namespace UiLib
