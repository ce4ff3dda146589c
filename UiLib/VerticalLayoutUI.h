#pragma once
#include "UiLib/ContainerUI.h"

namespace UiLib {

// Stacks children top to bottom: fixed heights first, the rest share what is left.
class CVerticalLayoutUI : public CContainerUI {
public:
    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;
    void SetPos(RECT rc) override;
};

} // namespace UiLib
