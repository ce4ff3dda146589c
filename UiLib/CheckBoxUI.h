#pragma once
#include "UiLib/OptionUI.h"

namespace UiLib {

// An option without a group: every click toggles it.
class CCheckBoxUI : public COptionUI {
public:
    CCheckBoxUI();
    std::wstring GetClass() const override;
    void* GetInterface(const wchar_t* name) override;

    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check); // thread-safe

    long GetAccRole() const override;
    std::wstring GetAccDefaultAction() const override;
};

} // namespace UiLib
