/*
 * Keeps one callback per notification type and runs the one matching a message's sType when asked.
 */
#include "UiLib/NotifyPump.h"

namespace UiLib {

void CNotifyPump::OnNotifyType(const std::wstring& type, std::function<void(TNotifyUI&)> handler) {
    // Registering a type again replaces its earlier handler.
    m_handlers[type] = std::move(handler);
}

bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
    auto it = m_handlers.find(msg.sType);
    // An unknown type and a stored but empty function both report false, leaving the message to
    // the caller.
    if (it == m_handlers.end() || !it->second) return false;
    it->second(msg);
    return true;
}

} // namespace UiLib
