/*
 * Base for borderless skinned windows. HandleMessage first flushes the paint manager's queued UI
 * updates, then routes known messages to overridable On* handlers, then to HandleCustomMessage,
 * then to the paint manager, and last to CWindowWnd. On WM_CREATE the window style is adjusted,
 * the skin package is loaded from a module resource, a zip file or a folder, and the layout is
 * built and attached. Non-client messages are answered without a system frame, and hit testing
 * turns the layout's size box and caption band into resize edges and a drag area.
 */
#include "UiLib/WindowImplBase.h"
#include "UiLib/WindowChrome.h"
#include "UiLib/ControlUI.h"
#include "UiLib/DialogBuilder.h"
#include "UiLib/ImageLoader.h"

#include <windowsx.h>

#include <cwchar>

namespace UiLib {

namespace {

std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = {0};
    ::GetModuleFileNameW(CPaintManagerUI::GetInstance(), path, MAX_PATH);
    std::wstring folder(path);
    size_t slash = folder.find_last_of(L"\\/");
    // The trailing separator is kept so that folder names can be appended directly; with no
    // separator the result is empty and later paths stay relative.
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// MAKEINTRESOURCE ids pass through; "103" becomes id 103; other text is a name.
const wchar_t* ResourceName(const wchar_t* id) {
    if (!id || IS_INTRESOURCE(id)) return id;
    // Example: "103" becomes MAKEINTRESOURCEW(103); "103abc" also becomes 103, because wcstol
    // stops at the first non-digit.
    if (*id >= L'0' && *id <= L'9') return MAKEINTRESOURCEW(std::wcstol(id, nullptr, 10));
    return id;
}

bool ReadModuleResource(const wchar_t* id, const wchar_t* type, std::vector<uint8_t>& out) {
    HINSTANCE inst = CPaintManagerUI::GetInstance();
    HRSRC res = ::FindResourceW(inst, ResourceName(id), type);
    if (!res) return false;
    DWORD size = ::SizeofResource(inst, res);
    HGLOBAL handle = ::LoadResource(inst, res);
    // A resource of size zero is treated the same as a missing one.
    if (!handle || size == 0) return false;
    const void* data = ::LockResource(handle);
    if (!data) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied into out, so out does not depend on the resource memory afterwards.
    out.assign(bytes, bytes + size);
    ::FreeResource(handle);
    return true;
}

} // namespace

void WindowImplBase::Notify(TNotifyUI& msg) { LoopDispatch(msg); }

LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

CControlUI* WindowImplBase::CreateControl(const wchar_t*) { return nullptr; }

// Picks the skin source by GetResourceType. The two zip kinds load the package into the shared
// paint manager once and reuse it afterwards. The file and resource kinds only set a resource
// path, and only when neither a zip nor a path is set yet. Returns false only when a zip could not
// be read or was not accepted.
bool WindowImplBase::LoadSkinPackage() {
    switch (GetResourceType()) {
    case UILIB_ZIPRESOURCE: {
        // The shadow window and later windows reuse the package already loaded.
        if (CPaintManagerUI::HasResourceZip()) return true;
        std::vector<uint8_t> bytes;
        if (!ReadModuleResource(GetResourceID(), L"SKIN", bytes)) return false;
        CPaintManagerUI::SetResourceZip(std::move(bytes));
        // Success is judged by whether SetResourceZip kept the package, not just by whether the
        // read worked.
        return CPaintManagerUI::HasResourceZip();
    }
    case UILIB_ZIP: {
        if (CPaintManagerUI::HasResourceZip()) return true;
        std::wstring zip = GetZIPFileName();
        // A relative zip name is looked up under the skin folder next to the module.
        if (!IsAbsolutePath(zip)) zip = ModuleFolder() + GetSkinFolder() + zip;
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(zip, bytes)) return false;
        CPaintManagerUI::SetResourceZip(std::move(bytes));
        return CPaintManagerUI::HasResourceZip();
    }
    case UILIB_FILE:
    case UILIB_RESOURCE:
    default:
        if (!CPaintManagerUI::HasResourceZip() && CPaintManagerUI::GetResourcePath().empty())
            CPaintManagerUI::SetResourcePath(ModuleFolder() + GetSkinFolder());
        return true;
    }
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    // The style is rewritten through CreateStyle, and SWP_FRAMECHANGED makes the window
    // recalculate its frame with the new style.
    LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    ::SetWindowLongW(m_hWnd, GWL_STYLE, CreateStyle(style));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    // The window is attached and the pre-filter is added before the skin loads, so both are in
    // place even when loading fails.
    m_PaintManager.AttachWindow(m_hWnd);
    m_PaintManager.AddPreFilter(this);
    // Returning 0 from WM_CREATE lets creation succeed, so a missing skin gives an empty window
    // rather than a failed one.
    if (!LoadSkinPackage()) return 0; // no skin: an empty window

    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile().c_str(), this, &m_PaintManager);
    // Without a root, no notify receiver is added and InitWindow is not called.
    if (!root) return 0;
    m_PaintManager.AttachRoot(root);
    m_PaintManager.AddNotifyReceiver(this);
    // InitWindow runs last, after the root is attached and notifications are routed to this
    // window.
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    return BorderlessNcActivate(m_hWnd, wParam, lParam);
}

// Returning 0 without changing the proposed rectangle makes the client area cover the whole
// window, leaving no room for a system frame.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT WindowImplBase::HitTestClientPoint(POINT pt) {
    RECT client;
    ::GetClientRect(m_hWnd, &client);

    // A maximised window has no resize edges, so only the caption test applies to it.
    if (!::IsZoomed(m_hWnd)) {
        RECT box = m_PaintManager.Scale(m_PaintManager.GetSizeBox());
        // The top and bottom bands are tested before the sides, so the corners get the diagonal
        // codes: with a 4-pixel box, (2,2) is HTTOPLEFT rather than HTLEFT.
        if (pt.y < client.top + box.top) {
            if (pt.x < client.left + box.left) return HTTOPLEFT;
            if (pt.x > client.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > client.bottom - box.bottom) {
            if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
            if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < client.left + box.left) return HTLEFT;
        if (pt.x > client.right - box.right) return HTRIGHT;
    }

    // Points outside the resize edges go to the caption test, which returns HTCAPTION or HTCLIENT.
    return CaptionHitTest(m_hWnd, m_PaintManager, pt);
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so points on monitors to the left of or above
    // the primary one convert correctly.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(m_hWnd, &pt);
    // The size box and caption band are in client coordinates, which is why the screen point is
    // converted before the test.
    return HitTestClientPoint(pt);
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&) {
    m_PaintManager.ApplyMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }

LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // The round region depends on the window size, so it is rebuilt on every resize except
    // minimising; clearing bHandled lets the paint manager and default handling still see WM_SIZE.
    if (wParam != SIZE_MINIMIZED) ApplyRoundCorners(m_hWnd, m_PaintManager);
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Control updates queued by worker threads land before whatever this
    // message (possibly sent by such a worker) does.
    m_PaintManager.FlushUiQueue();

    LRESULT result = 0;
    // handled starts as TRUE, so a handler that does not clear it consumes the message; the
    // non-client, hit-test and min/max handlers never clear it, which keeps those messages away
    // from the default procedure.
    BOOL handled = TRUE;
    switch (msg) {
    case WM_CREATE: result = OnCreate(msg, wParam, lParam, handled); break;
    case WM_CLOSE: result = OnClose(msg, wParam, lParam, handled); break;
    case WM_DESTROY: result = OnDestroy(msg, wParam, lParam, handled); break;
    case WM_NCACTIVATE: result = OnNcActivate(msg, wParam, lParam, handled); break;
    case WM_NCCALCSIZE: result = OnNcCalcSize(msg, wParam, lParam, handled); break;
    case WM_NCPAINT: result = OnNcPaint(msg, wParam, lParam, handled); break;
    case WM_NCHITTEST: result = OnNcHitTest(msg, wParam, lParam, handled); break;
    case WM_GETMINMAXINFO: result = OnGetMinMaxInfo(msg, wParam, lParam, handled); break;
    case WM_MOUSEWHEEL: result = OnMouseWheel(msg, wParam, lParam, handled); break;
    case WM_SIZE: result = OnSize(msg, wParam, lParam, handled); break;
    case WM_MOVE: result = OnMove(msg, wParam, lParam, handled); break;
    case WM_CHAR: result = OnChar(msg, wParam, lParam, handled); break;
    case WM_SYSCOMMAND: result = OnSysCommand(msg, wParam, lParam, handled); break;
    case WM_KEYDOWN: result = OnKeyDown(msg, wParam, lParam, handled); break;
    case WM_KILLFOCUS: result = OnKillFocus(msg, wParam, lParam, handled); break;
    case WM_SETFOCUS: result = OnSetFocus(msg, wParam, lParam, handled); break;
    case WM_LBUTTONDOWN: result = OnLButtonDown(msg, wParam, lParam, handled); break;
    case WM_LBUTTONUP: result = OnLButtonUp(msg, wParam, lParam, handled); break;
    case WM_MOUSEMOVE: result = OnMouseMove(msg, wParam, lParam, handled); break;
    // Messages not listed above go straight to the custom hook.
    default: handled = FALSE; break;
    }
    if (handled) return result;

    // handled is reset to TRUE, so HandleCustomMessage must clear it to pass the message on, as
    // the base version does.
    handled = TRUE;
    result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return result;

    // The paint manager sees the message before CWindowWnd's default handling and stops it from
    // going further by returning true.
    if (m_PaintManager.HandleWindowMessage(msg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

} // namespace UiLib
