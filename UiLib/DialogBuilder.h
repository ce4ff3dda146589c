#pragma once
#include "UiLib/UiDefs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UiLib {

// Builds a control tree from a layout file of the skin package (or a loose
// file) and reads the Window element's settings into the manager.
class CDialogBuilder {
public:
    // Returns the root control, or nullptr when the layout cannot be read.
    // With a parent container the new controls are added to it.
    CControlUI* Create(const wchar_t* xmlName, IDialogBuilderCallback* callback, CPaintManagerUI* pm,
                       CControlUI* parent = nullptr);
    // The same from UTF-8 (or UTF-16 with BOM) layout text already in memory.
    CControlUI* CreateFromBytes(const std::vector<uint8_t>& xml, IDialogBuilderCallback* callback,
                                CPaintManagerUI* pm, CControlUI* parent = nullptr);
    // Controls of the framework by element name ("Button", "Label", ...).
    static CControlUI* CreateBuiltinControl(const std::wstring& element);
};

} // namespace UiLib
