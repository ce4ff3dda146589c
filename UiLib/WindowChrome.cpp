#include "UiLib/WindowChrome.h"
#include "UiLib/ControlUI.h"
#include "UiLib/PaintManagerUI.h"

namespace UiLib {

LRESULT CaptionHitTest(HWND hwnd, CPaintManagerUI& pm, POINT pt) {
    RECT client;
    ::GetClientRect(hwnd, &client);
    // Left, top and bottom are measured from the top-left, right from the right edge.
    RECT cap = pm.Scale(pm.GetCaptionRect());
    if (pt.x >= client.left + cap.left && pt.x < client.right - cap.right && pt.y >= cap.top &&
        pt.y < cap.bottom) {
        CControlUI* c = pm.FindControlAt(pt);
        if (!c || c->GetInterface(L"Button")) return HTCLIENT;
        return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT BorderlessNcActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (::IsIconic(hwnd)) return ::DefWindowProcW(hwnd, WM_NCACTIVATE, wParam, lParam);
    return wParam == 0 ? TRUE : FALSE;
}

void ApplyRoundCorners(HWND hwnd, const CPaintManagerUI& pm) {
    const SIZE corner = pm.Scale(pm.GetRoundCorner());
    if (corner.cx <= 0 && corner.cy <= 0) return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    HRGN rgn = ::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, corner.cx, corner.cy);
    ::SetWindowRgn(hwnd, rgn, TRUE); // the window owns the region from here on
}

} // namespace UiLib
