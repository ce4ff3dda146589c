/*
 * Runs the shadow window behind the main window: on creation it drops its caption, builds its
 * controls from shadowwind.xml and sizes itself to the skin's initial size. Frame painting and DPI
 * changes are left alone, since the main window places and scales it; every other message goes to
 * its paint manager first, then to the base window.
 */
#include "shell/ShadowWnd.h"

LRESULT CShadowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = GetHWND();
    switch (msg) {
    case WM_CREATE: {
        LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        style = (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        SetWindowLongW(hwnd, GWL_STYLE, style);
        pm_.AttachWindow(hwnd);
        UiLib::CDialogBuilder builder;
        UiLib::CControlUI* root = builder.Create(L"shadowwind.xml", nullptr, &pm_);
        if (root != nullptr) pm_.AttachRoot(root);
        pm_.AddNotifyReceiver(this);
        SIZE size = pm_.GetInitSize();
        if (size.cx > 0 && size.cy > 0)
            SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
        return 0;
    case WM_DPICHANGED:
        return 0;  // the main window sizes and scales its shadow
    case WM_NCACTIVATE:
        return UiLib::BorderlessNcActivate(hwnd, wParam, lParam);
    case WM_NCHITTEST: {
        // The screen coordinates are signed: a monitor left of or above the primary gives negative
        // values.
        POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ScreenToClient(hwnd, &pt);
        return UiLib::CaptionHitTest(hwnd, pm_, pt);
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) UiLib::ApplyRoundCorners(hwnd, pm_);
        break;
    default:
        break;
    }
    LRESULT result = 0;
    // Messages not handled above, or left to fall through, go to the paint manager first.
    if (pm_.HandleWindowMessage(msg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CShadowWnd::OnFinalMessage(HWND) {
    delete this;
}
