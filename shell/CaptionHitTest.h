#pragma once
#include "UiLib/UiLib.h"

// Inside the layout's caption band the window drags, except over buttons.
LRESULT CaptionHitTest(HWND hwnd, UiLib::CPaintManagerUI& pm, LPARAM lParam);

// A round-rectangle window region of the layout's corner size (none for 0,0).
void ApplyRoundCorners(HWND hwnd, SIZE corner);

// Borderless activation: keeps the frame from being redrawn by the system.
LRESULT BorderlessNcActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);
