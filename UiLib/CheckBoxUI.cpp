/*
 * Turns the option into a left-aligned check box that reports the check-button role. Its
 * default-action text depends on whether it is selected, and SetCheck forwards to Selected.
 */
#include "UiLib/CheckBoxUI.h"

#include <oleacc.h>

namespace UiLib {

CCheckBoxUI::CCheckBoxUI() { m_textStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE; }

std::wstring CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

void* CCheckBoxUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"CheckBox") return this;
    return COptionUI::GetInterface(name);
}

void CCheckBoxUI::SetCheck(bool check) { Selected(check); }

long CCheckBoxUI::GetAccRole() const { return ROLE_SYSTEM_CHECKBUTTON; }

std::wstring CCheckBoxUI::GetAccDefaultAction() const { return IsSelected() ? L"清除" : L"选中"; }

} // namespace UiLib
