/*
 * Window-procedure helpers for a borderless UiLib window: caption dragging, frameless activation
 * and a rounded window region.
 */
#include "shell/CaptionHitTest.h"

LRESULT CaptionHitTest(HWND hwnd, UiLib::CPaintManagerUI& pm, LPARAM lParam) {
    // The casts keep negative screen coordinates negative, as on monitors left of or above the
    // primary one.
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(hwnd, &pt);
    RECT client;
    GetClientRect(hwnd, &client);
    RECT caption = pm.GetCaptionRect();
    // The caption rect's left and right are insets from the client edges, while its top and bottom
    // are client y values: with a 400-wide client and insets of 5, x runs from 5 to 394.
    bool inBand = pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
                  pt.y >= caption.top && pt.y < caption.bottom;
    if (!inBand) return HTCLIENT;
    UiLib::CControlUI* control = pm.FindControlAt(pt);
    if (control == nullptr || control->GetInterface(L"Button") != nullptr ||
        control->GetInterface(L"Option") != nullptr)
        return HTCLIENT;
    return HTCAPTION;
}

LRESULT BorderlessNcActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (IsIconic(hwnd)) return DefWindowProcW(hwnd, WM_NCACTIVATE, wParam, lParam);
    return wParam == 0 ? TRUE : FALSE;
}

void ApplyRoundCorners(HWND hwnd, SIZE corner) {
    if (corner.cx == 0 && corner.cy == 0) return;
    RECT rc;
    GetWindowRect(hwnd, &rc);
    HRGN rgn = CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, corner.cx, corner.cy);
    SetWindowRgn(hwnd, rgn, TRUE);  // the window owns the region now
}
