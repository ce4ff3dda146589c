#pragma once
#include "UiLib/UiDefs.h"

#include <functional>
#include <map>
#include <string>

namespace UiLib {

// Optional routing of notifications by type to member callbacks.
class CNotifyPump {
public:
    virtual ~CNotifyPump() = default;
    void OnNotifyType(const std::wstring& type, std::function<void(TNotifyUI&)> handler);
    // True when a handler for msg.sType ran.
    bool LoopDispatch(TNotifyUI& msg);

private:
    std::map<std::wstring, std::function<void(TNotifyUI&)>> m_handlers;
};

} // namespace UiLib
