#pragma once
// Internal to the paint manager's source files.
#include <windows.h>

#include <vector>

namespace UiLib {

class CPaintManagerUI;

std::vector<CPaintManagerUI*>& AllManagers();
// The framework's own window messages: an animation tick (no animations are
// drawn, the number is kept free) and the deletion of controls put aside.
constexpr UINT kAnimationTick = 0x0A90;
constexpr UINT kDelayedCleanup = WM_APP + 1;

// Private registered messages: drain the cross-thread queue, repaint a layered
// window, a screen reader's default action (wParam: the child id).
UINT RunQueueMessage();
UINT LayeredPaintMessage();
UINT AccessibleActionMessage();

} // namespace UiLib
