#pragma once
// Internal to the paint manager's source files.
#include <windows.h>

#include <vector>

namespace UiLib {

class CPaintManagerUI;

std::vector<CPaintManagerUI*>& AllManagers();
// Private registered messages: drain the cross-thread queue, repaint a layered window.
UINT RunQueueMessage();
UINT LayeredPaintMessage();

} // namespace UiLib
