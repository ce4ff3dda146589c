#pragma once
#include "UiLib/ContainerUI.h"

namespace UiLib {

// Lines children up left to right: fixed widths first, the rest share what is left.
class CHorizontalLayoutUI : public CContainerUI {
public:
    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;
    void SetPos(RECT rc) override;
};

} // namespace UiLib
