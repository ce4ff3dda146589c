/*
 * A container that reports its own class and interface names; on each position change it runs the
 * base control's SetPos and then ArrangeAlong(false).
 */
#include "UiLib/VerticalLayoutUI.h"

namespace UiLib {

std::wstring CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"VerticalLayout") return this;
    return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    ArrangeAlong(false);
}

} // namespace UiLib
