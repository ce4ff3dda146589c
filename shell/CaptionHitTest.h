#pragma once
#include "UiLib/UiLib.h"

// Inside the layout's caption band the window drags, except over buttons.
LRESULT CaptionHitTest(HWND hwnd, UiLib::CPaintManagerUI& pm, LPARAM lParam);

// Borderless activation: keeps the frame from being redrawn by the system.
LRESULT BorderlessNcActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);
