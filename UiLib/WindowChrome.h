#pragma once
#include <windows.h>

namespace UiLib {

class CPaintManagerUI;

// Rules shared by every borderless skinned window, whatever class it derives from.

// Inside the layout's caption band the window drags, except over buttons
// (options and check boxes are buttons too); elsewhere it is client area.
LRESULT CaptionHitTest(HWND hwnd, CPaintManagerUI& pm, POINT clientPoint);

// Activation without a system-drawn frame; a minimised window gets the default.
LRESULT BorderlessNcActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);

// A round-rectangle window region of the layout's corner size at the window's
// scale (none for 0,0).
void ApplyRoundCorners(HWND hwnd, const CPaintManagerUI& pm);

} // namespace UiLib
