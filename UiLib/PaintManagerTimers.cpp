// Control timers of the paint manager.
#include "UiLib/PaintManagerUI.h"
#include "UiLib/ControlUI.h"

#include <algorithm>

namespace UiLib {

bool CPaintManagerUI::StartControlTimer(CControlUI* control, UINT localId, UINT elapseMs) {
    // With no control or window there is nothing a Windows timer could be set for.
    if (!control || !m_hwnd) return false;
    for (ControlTimer& t : m_timers) {
        if (t.control == control && t.hwnd == m_hwnd && t.localId == localId) {
            // A timer already running with that id is left as it is and the call reports false.
            if (!t.killed) return false;
            // Restarted timers keep their Windows id.
            if (!::SetTimer(m_hwnd, t.winTimer, elapseMs, nullptr)) return false;
            t.killed = false;
            return true;
        }
    }
    // New Windows ids step by one modulo 255, e.g. 254 is followed by 0.
    m_nextTimerId = (m_nextTimerId + 1) % 255;
    if (!::SetTimer(m_hwnd, m_nextTimerId, elapseMs, nullptr)) return false;
    // The entry is listed only after SetTimer has succeeded.
    m_timers.push_back(ControlTimer{control, localId, m_hwnd, m_nextTimerId, false});
    return true;
}

bool CPaintManagerUI::StopControlTimer(CControlUI* control, UINT localId) {
    for (ControlTimer& t : m_timers) {
        if (t.control == control && t.hwnd == m_hwnd && t.localId == localId && !t.killed) {
            if (::IsWindow(t.hwnd)) ::KillTimer(t.hwnd, t.winTimer);
            // Stopped timers stay listed, so a restart reuses the entry and its Windows id.
            t.killed = true;
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::RemoveControlTimers(CControlUI* control) {
    auto it = std::remove_if(m_timers.begin(), m_timers.end(), [&](const ControlTimer& t) {
        if (t.control != control) return false;
        // Every entry of the control goes, but only running timers of a window that still exists
        // need KillTimer.
        if (!t.killed && ::IsWindow(t.hwnd)) ::KillTimer(t.hwnd, t.winTimer);
        return true;
    });
    m_timers.erase(it, m_timers.end());
}

void CPaintManagerUI::RemoveAllControlTimers() {
    for (const ControlTimer& t : m_timers)
        if (!t.killed && ::IsWindow(t.hwnd)) ::KillTimer(t.hwnd, t.winTimer);
    m_timers.clear();
}

} // namespace UiLib
