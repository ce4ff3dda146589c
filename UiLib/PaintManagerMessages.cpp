// Message routing, pre-translation and painting of the paint manager.
#include "UiLib/PaintManagerUI.h"
#include "UiLib/AccessibleUI.h"
#include "UiLib/ControlUI.h"
#include "UiLib/PaintManagerShared.h"
#include "UiLib/RenderEngine.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace UiLib {

namespace {

// Added to a reflected message's number, e.g. WM_COMMAND (0x0111) reaches the child as 0x2111.
constexpr UINT kReflectOffset = 0x2000;

// The macros sign-extend, so positions left of or above the client area, seen during capture, stay
// negative.
POINT PointFromLParam(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

RECT ToRect(const UiRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The first filter that sets its handled flag consumes the message. A copy is
// walked, since a filter may remove itself.
bool AskFilters(std::vector<IMessageFilterUI*> filters, UINT msg, WPARAM wParam, LPARAM lParam,
                LRESULT& result) {
    for (IMessageFilterUI* f : filters) {
        bool handled = false;
        // Each filter starts with handled false; the result of a filter that leaves it false is
        // dropped.
        LRESULT r = f->MessageHandler(msg, wParam, lParam, handled);
        if (handled) {
            result = r;
            return true;
        }
    }
    return false;
}

} // namespace

// True means the message was consumed and result holds the answer; false leaves it to the default
// window procedure.
bool CPaintManagerUI::HandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    if (!m_hwnd) return false;
    // Work queued from other threads runs before the message is looked at, so the message sees its
    // effects.
    FlushUiQueue();

    bool consumed = false;
    // A notification delivered here can consume the message outright, in which case filters and
    // routing are skipped.
    DeliverAsyncNotifications(consumed);
    if (consumed) return true;

    // Filters are asked before any built-in handling.
    if (AskFilters(m_filters, msg, wParam, lParam, result)) return true;

    switch (RouteMessage(msg, wParam, lParam, result)) {
    case Outcome::Handled:
        return true;
    // Notifications raised while handling are delivered before returning; a plain Handled outcome
    // leaves them for the next message.
    case Outcome::HandledAfterQueue:
        DeliverAsyncNotifications(consumed);
        return true;
    case Outcome::Unhandled:
        break;
    }
    // Unhandled messages also deliver what was raised along the way before the default procedure
    // runs.
    DeliverAsyncNotifications(consumed);
    return false;
}

CPaintManagerUI::Outcome CPaintManagerUI::RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Registered message numbers are only known at run time, so they are compared before the
    // switch, which needs constants.
    if (msg == AccessibleActionMessage()) {
        CAccessibleUI::RunDefaultAction(this, static_cast<LONG>(wParam));
        return Outcome::HandledAfterQueue;
    }
    if (msg == RunQueueMessage() || msg == LayeredPaintMessage()) return OnFrameworkMessage(msg);
    switch (msg) {
    case kAnimationTick:
    case kDelayedCleanup:
        return OnFrameworkMessage(msg);
    case WM_SIZE:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_CLOSE:
    case WM_GETMINMAXINFO:
        return OnWindowMessage(msg, wParam, lParam, result);
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
        return OnMouseMessage(msg, wParam, lParam, result);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        return OnKeyMessage(msg, wParam, lParam);
    case WM_TIMER:
        return OnTimerMessage(wParam, lParam);
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        return ReflectToChild(msg, wParam, lParam, result);
    case WM_GETOBJECT:
    case WM_DPICHANGED:
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
    case WM_SETFOCUS:
    case WM_DESTROY:
        return OnSystemMessage(msg, wParam, lParam, result);
    default:
        return Outcome::Unhandled;
    }
}

// The framework's own messages: the cross-thread queue, layered repaints,
// animation ticks and delayed deletion.
CPaintManagerUI::Outcome CPaintManagerUI::OnFrameworkMessage(UINT msg) {
    // The queue was already drained by FlushUiQueue in HandleWindowMessage; this message only has
    // to get there.
    if (msg == RunQueueMessage()) return Outcome::HandledAfterQueue;
    if (msg == LayeredPaintMessage()) {
        // Cleared first so a repaint asked for during PaintLayered can post a new message.
        m_layeredPaintPosted = false;
        // Skipped when nothing has changed since the last push.
        if (m_layered && m_layeredDirty) PaintLayered();
        return Outcome::Handled;
    }
    if (msg == kDelayedCleanup) CleanupDelayed();
    // kAnimationTick: no animations are drawn by this framework.
    return Outcome::Handled;
}

// Size, painting, closing and size limits of the window itself.
CPaintManagerUI::Outcome CPaintManagerUI::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                                          LRESULT& result) {
    switch (msg) {
    case WM_SIZE:
        // Only the focused control hears of the resize; the tree is laid out again at the next
        // paint through NeedUpdate.
        if (m_focus) SendEvent(m_focus, UIEVENT_WINDOWSIZE, wParam, lParam);
        NeedUpdate();
        return Outcome::HandledAfterQueue;
    case WM_PAINT:
        if (m_layered) {
            // The whole window is pushed at once; the update region does not matter.
            PAINTSTRUCT ps;
            ::BeginPaint(m_hwnd, &ps);
            ::EndPaint(m_hwnd, &ps);
            PaintLayered();
        } else {
            PaintNormal();
        }
        return Outcome::HandledAfterQueue;
    case WM_ERASEBKGND:
        // A nonzero answer tells Windows the background is erased, so it is not cleared before the
        // full repaint.
        result = 1;
        return Outcome::Handled;
    case WM_CLOSE: {
        if (m_hot) {
            CControlUI* hot = m_hot;
            // Cleared before the event, so its handler already sees no hot control.
            m_hot = nullptr;
            SendEvent(hot, UIEVENT_MOUSELEAVE);
        }
        if (m_captured) {
            CControlUI* captured = m_captured;
            m_captured = nullptr;
            if (::GetCapture() == m_hwnd) ::ReleaseCapture();
            // Released nowhere: closing must not turn a held button into a click.
            POINT mouse = m_lastMouse;
            m_lastMouse = POINT{-32768, -32768};
            SendEvent(captured, UIEVENT_BUTTONUP);
            // The real position is put back after the event.
            m_lastMouse = mouse;
        }
        // Focus leaves the controls, and keyboard focus goes to the owner window when there is
        // one.
        SetFocusControl(nullptr);
        HWND owner = ::GetWindow(m_hwnd, GW_OWNER);
        if (owner) ::SetFocus(owner);
        // Unhandled, so the default procedure still destroys the window.
        return Outcome::Unhandled;
    }
    case WM_GETMINMAXINFO:
        ApplyMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        // ApplyMinMaxInfo edits the structure in place; the default procedure still runs after it.
        return Outcome::Unhandled;
    default:
        return Outcome::Unhandled;
    }
}

// The pointer: cursor shape, hot control, capture, buttons and the wheel.
CPaintManagerUI::Outcome CPaintManagerUI::OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                                         LRESULT& result) {
    switch (msg) {
    case WM_SETCURSOR: {
        // Only the client area: borders and caption keep the system's cursor.
        if (LOWORD(lParam) != HTCLIENT) break;
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hwnd, &pt);
        CControlUI* c = FindControlAt(pt);
        // Controls of another manager, or ones that want no cursor, leave the choice to the
        // default procedure.
        if (!c || c->GetManager() != this || !c->WantsCursor()) break;
        SendEvent(c, UIEVENT_SETCURSOR, wParam, lParam);
        // TRUE tells Windows the cursor has been set.
        result = TRUE;
        return Outcome::Handled;
    }
    case WM_MOUSEMOVE: {
        // Leave tracking ends with each WM_MOUSELEAVE, so it is armed again on the next move once
        // the flag is reset.
        if (!m_mouseTracking) {
            TRACKMOUSEEVENT tme{};
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = m_hwnd;
            ::TrackMouseEvent(&tme);
            m_mouseTracking = true;
        }
        m_lastMouse = PointFromLParam(lParam);
        CControlUI* under = FindControlAt(m_lastMouse);
        // A control belonging to another manager is treated as empty space.
        if (under && under->GetManager() != this) under = nullptr;
        if (under != m_hot) {
            CControlUI* old = m_hot;
            m_hot = under;
            if (old) SendEvent(old, UIEVENT_MOUSELEAVE);
            // The new control is checked with IsLive only after the old one's leave event has run.
            if (under && IsLive(under)) SendEvent(under, UIEVENT_MOUSEENTER);
        }
        // While captured, moves go to the captured control even outside it, so a drag keeps its
        // target.
        CControlUI* target = m_captured ? m_captured : m_hot;
        if (target && IsLive(target)) SendEvent(target, UIEVENT_MOUSEMOVE, wParam, lParam);
        break;
    }
    case WM_MOUSELEAVE:
        m_mouseTracking = false;
        // While a button is held, the hot control stays until the button goes up.
        if (m_hot && !m_captured) {
            CControlUI* old = m_hot;
            m_hot = nullptr;
            SendEvent(old, UIEVENT_MOUSELEAVE);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        ::SetFocus(m_hwnd);
        m_lastMouse = PointFromLParam(lParam);
        CControlUI* c = FindControlAt(m_lastMouse);
        if (!c || c->GetManager() != this) break;
        // A double click does not move focus; the button-down just before it has already done so.
        if (msg != WM_LBUTTONDBLCLK) SetFocusControl(c);
        // SetFocusControl may have run handlers, so the control is checked again before taking
        // capture.
        if (!IsLive(c)) break;
        ::SetCapture(m_hwnd);
        m_captured = c;
        int type = msg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN
                 : msg == WM_LBUTTONDBLCLK ? UIEVENT_DBLCLICK : UIEVENT_RBUTTONDOWN;
        SendEvent(c, type, wParam, lParam);
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        m_lastMouse = PointFromLParam(lParam);
        if (!m_captured) break;
        CControlUI* c = m_captured;
        m_captured = nullptr;
        // Released only when this window still holds it.
        if (::GetCapture() == m_hwnd) ::ReleaseCapture();
        // The right button only ends the capture; "click" belongs to the left one.
        if (msg == WM_LBUTTONUP && IsLive(c)) SendEvent(c, UIEVENT_BUTTONUP, wParam, lParam);
        break;
    }
    case WM_MOUSEWHEEL: {
        // Wheel messages carry screen coordinates, unlike the other mouse messages.
        POINT pt = PointFromLParam(lParam);
        ::ScreenToClient(m_hwnd, &pt);
        m_lastMouse = pt;
        // The wheel goes to the control under the pointer, not to the captured or focused one.
        if (CControlUI* c = FindControlAt(pt)) SendEvent(c, UIEVENT_SCROLLWHEEL, wParam, lParam);
        ::SendMessageW(m_hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(m_lastMouse.x, m_lastMouse.y));
        break;
    }
    default:
        break;
    }
    return Outcome::Unhandled;
}

// Keys go to the focused control.
CPaintManagerUI::Outcome CPaintManagerUI::OnKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only key-downs count as keyboard use here.
    if (msg == WM_KEYDOWN) NoteKeyboardUse();
    if (m_focus) {
        int type = msg == WM_KEYDOWN ? UIEVENT_KEYDOWN : msg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR;
        // wParam is passed as the character too; for key-down and key-up this is the virtual-key
        // code.
        SendEvent(m_focus, type, wParam, lParam, static_cast<wchar_t>(wParam));
    }
    // Unhandled, so the default procedure still sees the key.
    return Outcome::Unhandled;
}

// A Windows timer of this window becomes a timer event of its control.
CPaintManagerUI::Outcome CPaintManagerUI::OnTimerMessage(WPARAM wParam, LPARAM lParam) {
    for (const ControlTimer& t : m_timers) {
        // The Windows timer id is mapped back to the control's own id; killed entries never match.
        if (t.hwnd == m_hwnd && t.winTimer == wParam && !t.killed) {
            SendEvent(t.control, UIEVENT_TIMER, t.localId, lParam);
            return Outcome::HandledAfterQueue;
        }
    }
    return Outcome::Unhandled;
}

// Messages about a child window go back to that child, numbered up by kReflectOffset.
CPaintManagerUI::Outcome CPaintManagerUI::ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam,
                                                         LRESULT& result) {
    HWND child = nullptr;
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // WM_NOTIFY names its sender in the header; the other reflected messages carry the child's
        // handle in lParam.
        child = hdr ? hdr->hwndFrom : nullptr;
    } else {
        child = reinterpret_cast<HWND>(lParam);
    }
    // With no child, e.g. WM_COMMAND from a menu or accelerator with lParam 0, nothing is
    // reflected.
    if (!child) return Outcome::Unhandled;
    // The child's answer, such as a brush for a colour message, becomes this window's answer.
    result = ::SendMessageW(child, msg + kReflectOffset, wParam, lParam);
    return Outcome::Handled;
}

// What the system asks of or tells the window: its accessible object, a new
// DPI, changed settings or colours, the keyboard focus, its end.
CPaintManagerUI::Outcome CPaintManagerUI::OnSystemMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                                          LRESULT& result) {
    switch (msg) {
    case WM_GETOBJECT:
        // Only the client object is answered, and only with a root; the accessible object is
        // created on first request.
        if (static_cast<LONG>(lParam) != OBJID_CLIENT || !m_root) return Outcome::Unhandled;
        if (!m_accessible) m_accessible = new CAccessibleUI(this);
        result = m_accessible->Answer(wParam);
        return Outcome::Handled;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: everything at the new DPI, in
        // the rectangle the system suggests.
        SetDpi(HIWORD(wParam));
        const auto* rc = reinterpret_cast<const RECT*>(lParam);
        if (rc)
            ::SetWindowPos(m_hwnd, nullptr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        return Outcome::Handled;
    }
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
        // Unhandled, so the default procedure still sees these changes.
        UpdateHighContrast();
        return Outcome::Unhandled;
    case WM_SETFOCUS:
        // Accessibility clients are told again which control has focus when the window gets
        // keyboard focus back.
        if (m_focus) NotifyAccessible(EVENT_OBJECT_FOCUS, m_focus);
        return Outcome::Unhandled;
    case WM_DESTROY:
        // Clients that still hold the object get an error from here on.
        DisconnectAccessible();
        return Outcome::Unhandled;
    default:
        return Outcome::Unhandled;
    }
}

// ---- pre-translation -------------------------------------------------------

bool CPaintManagerUI::OwnsMessageWindow(const MSG* msg) const {
    // Decides whether msg was sent to this manager's window or to a child window inside it.
    if (!m_hwnd || !msg->hwnd) return false;
    if (::GetWindowLongW(msg->hwnd, GWL_STYLE) & WS_CHILD) {
        // Parents only: GetParent would go on to the owner of a top-level
        // window, and a child of an owned window (the shadow) would then
        // belong to its owner's manager.
        HWND desktop = ::GetDesktopWindow();
        // GetAncestor with GA_PARENT reaches the desktop from a top-level window, which ends the
        // walk.
        for (HWND h = msg->hwnd; h && h != desktop; h = ::GetAncestor(h, GA_PARENT))
            if (h == m_hwnd) return true;
        return false;
    }
    // A top-level window belongs to this manager only if it is this window itself.
    return msg->hwnd == m_hwnd;
}

bool CPaintManagerUI::TranslateForThisWindow(const MSG* msg) {
    // Only the first translator is asked; an accelerator it translates wins over
    // PreMessageHandler.
    if (!m_translators.empty() && m_translators.front()->TranslateAccelerator(const_cast<MSG*>(msg))) return true;
    LRESULT result = 0;
    // The result is dropped: only whether the message was consumed matters here.
    return PreMessageHandler(msg->message, msg->wParam, msg->lParam, result);
}

bool CPaintManagerUI::PreTranslate(const MSG* msg) {
    return msg && OwnsMessageWindow(msg) && TranslateForThisWindow(msg);
}

bool CPaintManagerUI::PreTranslateAll(const MSG* msg) {
    if (!msg) return false;
    // auto makes a copy, so the walk is not disturbed if a translation adds or removes managers.
    auto managers = AllManagers();
    for (CPaintManagerUI* pm : managers)
        if (pm->OwnsMessageWindow(msg)) return pm->TranslateForThisWindow(msg);
    return false;
}

bool CPaintManagerUI::PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Pre-filters can consume the message before the built-in keys.
    if (AskFilters(m_preFilters, msg, wParam, lParam, result)) return true;
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) NoteKeyboardUse();
    switch (msg) {
    case WM_KEYDOWN:
        // A negative GetKeyState means Shift is down, so Tab moves forward and Shift+Tab back;
        // SetNextTabControl's result decides whether the key is eaten.
        if (wParam == VK_TAB) return SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
        break;
    case WM_SYSCHAR: {
        if (!m_root) break;
        // Uppercased so Alt+a and Alt+A find the same shortcut; the first visible, enabled control
        // in tree order wins.
        wchar_t ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wParam)));
        std::vector<CControlUI*> all;
        m_root->CollectTree(all);
        for (CControlUI* c : all) {
            if (c->GetShortcut() == ch && c->IsVisible() && c->IsEnabled()) {
                SetFocusControl(c);
                if (IsLive(c)) c->Activate();
                // The key is eaten even when the control did not survive the focus change.
                return true;
            }
        }
        break;
    }
    case WM_SYSKEYDOWN:
        // Alt key-downs reach the focused control but are still left unconsumed.
        if (m_focus) SendEvent(m_focus, UIEVENT_SYSKEY, wParam, lParam, static_cast<wchar_t>(wParam));
        break;
    default:
        break;
    }
    return false;
}

// ---- painting ---------------------------------------------------------------

void CPaintManagerUI::LayoutIfNeeded(const RECT& client, bool& firstLayout) {
    // firstLayout reports whether "windowinit" was raised during this call.
    firstLayout = false;
    // An empty client area keeps the layout pending.
    if (!m_root || !m_needLayout || ::IsRectEmpty(&client)) return;
    RECT rcRoot = client;
    if (m_layered && m_shadowEnabled && !m_shadowImage.empty())
        rcRoot = ToRect(ShadowInnerRect(client.right - client.left, client.bottom - client.top, ScaledShadowCorners()));
    // Cleared before SetPos, so a SetPos that asks for layout again leaves it pending.
    m_needLayout = false;
    m_root->SetPos(rcRoot);
    if (m_firstLayout) {
        m_firstLayout = false;
        firstLayout = true;
        // Raised once, after the first real placement of the root.
        RaiseNotification(m_root, L"windowinit");
        // The receiver may already have changed texts or pages.
        if (m_needLayout && m_root) {
            m_needLayout = false;
            m_root->SetPos(rcRoot);
        }
    }
}

void CPaintManagerUI::MoveFocusAfterFirstLayout() {
    // Run after painting: with nothing focused, the first tab stop gets focus.
    if (!m_focus) SetNextTabControl(true);
}

void CPaintManagerUI::RenderTree(HDC hdc, const RECT& client, const RECT& rcPaint) {
    // The saved state puts the clip region back on return.
    SavedDC saved(hdc);
    ::IntersectClipRect(hdc, rcPaint.left, rcPaint.top, rcPaint.right, rcPaint.bottom);
    if (!m_layered) {
        ::PatBlt(hdc, rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top,
                 WHITENESS);
    }
    // In high contrast an opaque window takes the system window colour and the skin's colour is
    // ignored; a layered one gets neither.
    if (m_highContrast && !m_layered) CRenderEngine::DrawColor(hdc, rcPaint, SysColor(COLOR_WINDOW));
    else if (m_windowBkColor && !m_highContrast) CRenderEngine::DrawColor(hdc, rcPaint, m_windowBkColor);

    RECT inner = client;
    if (m_layered && m_shadowEnabled && !m_shadowImage.empty()) {
        // The frame's cells are scaled, its pieces cut in the image's 100 % pixels.
        const int w = client.right - client.left, h = client.bottom - client.top;
        const ShadowCorners scaled = ScaledShadowCorners();
        auto dests = ShadowDestinations(w, h, scaled);
        // Destinations use the scaled corners, sources the unscaled ones of the image.
        auto sources = ShadowSources(m_shadowCorners);
        // A decoration of the skin: none in high contrast.
        for (int i = 0; i < kShadowPieceCount && !m_highContrast; ++i) {
            const UiRect& d = dests[static_cast<size_t>(i)];
            const UiRect& s = sources[static_cast<size_t>(i)];
            wchar_t desc[512];
            // swprintf writes at most 512 characters, ending the text there.
            std::swprintf(desc, sizeof(desc) / sizeof(desc[0]),
                          L"file='%ls' dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", m_shadowImage.c_str(), d.left,
                          d.top, d.right, d.bottom, s.left, s.top, s.right, s.bottom);
            CRenderEngine::DrawImageString(hdc, this, client, rcPaint, desc, true);
        }
        inner = ToRect(ShadowInnerRect(w, h, scaled));
    }
    if (!m_root) return;
    RECT treePaint;
    // Nothing of the tree is painted when the damaged area misses the inner rectangle.
    if (!::IntersectRect(&treePaint, &rcPaint, &inner)) return;
    ::IntersectClipRect(hdc, inner.left, inner.top, inner.right, inner.bottom);
    // Painting is clipped to the inner rectangle as well as the damaged one.
    m_root->DoPaint(hdc, treePaint);
    // Copy: painting may change the list.
    auto postPaint = m_postPaint;
    for (CControlUI* c : postPaint)
        if (IsLive(c) && c->IsVisible()) c->DoPaint(hdc, treePaint);
}

void CPaintManagerUI::PaintNormal() {
    RECT update;
    // With nothing invalid it returns before BeginPaint, and the layout waits too.
    if (!::GetUpdateRect(m_hwnd, &update, FALSE)) return;
    RECT client;
    ::GetClientRect(m_hwnd, &client);
    bool first = false;
    LayoutIfNeeded(client, first);

    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hwnd, &ps);
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (hdc && w > 0 && h > 0 && !::IsRectEmpty(&ps.rcPaint)) {
        // The offscreen bitmap is made again only when the client size changes.
        if (m_offscreen.Width() != w || m_offscreen.Height() != h) m_offscreen.Create(w, h);
        // If it cannot be made, the tree is painted straight into the window.
        if (m_offscreen) {
            MemoryDC mem(hdc);
            SelectGuard sel(mem.Get(), m_offscreen.Get());
            RenderTree(mem.Get(), client, ps.rcPaint);
            ::BitBlt(hdc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                     ps.rcPaint.bottom - ps.rcPaint.top, mem.Get(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        } else {
            RenderTree(hdc, client, ps.rcPaint);
        }
    }
    ::EndPaint(m_hwnd, &ps);
    // Focus is moved only once painting has ended.
    if (first) MoveFocusAfterFirstLayout();
}

void CPaintManagerUI::PaintLayered() {
    RECT client;
    ::GetClientRect(m_hwnd, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0) return;
    bool first = false;
    LayoutIfNeeded(client, first);

    LONG exStyle = ::GetWindowLongW(m_hwnd, GWL_EXSTYLE);
    // The layered style is added on first use, so UpdateLayeredWindow is accepted.
    if (!(exStyle & WS_EX_LAYERED)) ::SetWindowLongW(m_hwnd, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);

    if (m_layeredFrame.Width() != w || m_layeredFrame.Height() != h) m_layeredFrame.Create(w, h);
    if (!m_layeredFrame) return;
    // Every pixel is drawn again: what was transparent must start transparent.
    ::GdiFlush();
    // The count is taken in size_t, e.g. 300 by 200 gives 60000 pixels, each set to 0, fully
    // transparent.
    std::fill(m_layeredFrame.Bits(), m_layeredFrame.Bits() + static_cast<size_t>(w) * h, 0u);
    MemoryDC mem(nullptr);
    {
        SelectGuard sel(mem.Get(), m_layeredFrame.Get());
        // The whole client area is painted, since the window is pushed in one piece.
        RenderTree(mem.Get(), client, client);
        RECT wr;
        ::GetWindowRect(m_hwnd, &wr);
        POINT dst{wr.left, wr.top};
        SIZE size{w, h};
        POINT src{0, 0};
        // A constant alpha of 255 with AC_SRC_ALPHA leaves transparency to each pixel's own alpha.
        BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::UpdateLayeredWindow(m_hwnd, nullptr, &dst, &size, mem.Get(), &src, 0, &bf, ULW_ALPHA);
    }
    // Marks the frame as pushed, so a layered repaint message skips painting until something
    // changes.
    m_layeredDirty = false;
    if (first) MoveFocusAfterFirstLayout();
}

} // namespace UiLib
