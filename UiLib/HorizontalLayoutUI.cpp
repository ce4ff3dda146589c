/*
 * Places the horizontal layout's children in a row whenever its own rectangle is set.
 */
#include "UiLib/HorizontalLayoutUI.h"

namespace UiLib {

std::wstring CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const wchar_t* name) {
    if (name && std::wstring_view(name) == L"HorizontalLayout") return this;
    return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc) {
    // The base SetPos stores the rectangle before ArrangeAlong places children within it.
    CControlUI::SetPos(rc);
    ArrangeAlong(true);
}

} // namespace UiLib
