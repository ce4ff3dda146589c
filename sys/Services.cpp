/*
 * Removes a service in order: open it, run onFound, query its state, stop it and poll while it
 * runs, then delete it. A timed-out stop still goes on to deletion. ServiceRemovalName gives the
 * outcomes their log text.
 */
#include "sys/Services.h"
#include "sys/Handles.h"
#include "sys/Pause.h"

#include <algorithm>

namespace sys {

ServiceRemoval RemoveServiceNamed(const std::wstring& name, DWORD stopBoundMs,
                                  const std::function<void()>& onFound) {
    // Only the rights the removal uses.
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    // A manager that cannot be opened is reported as NotInstalled, the same as a missing service.
    if (!manager) return ServiceRemoval::NotInstalled;
    ServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS | SERVICE_STOP | DELETE));
    if (!service) return ServiceRemoval::NotInstalled;
    if (onFound) onFound();

    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service.get(), &status)) return ServiceRemoval::Failed;
    bool timedOut = false;
    // Any state other than running, a pending stop included, gets one 200 ms pause and no stop
    // control.
    if (status.dwCurrentState != SERVICE_RUNNING) {
        Pause(200);
    } else {
        if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) return ServiceRemoval::Failed;
        // Unsigned subtraction keeps the elapsed time right across a wrap of GetTickCount.
        const DWORD start = GetTickCount();
        while (status.dwCurrentState != SERVICE_STOPPED) {
            if (GetTickCount() - start >= stopBoundMs) {
                timedOut = true;
                break;
            }
            // A hint of 0 must not turn into a busy loop, nor a large one into a long sleep.
            Pause(std::min<DWORD>(std::max<DWORD>(status.dwWaitHint, 100), 1000));
            if (!QueryServiceStatus(service.get(), &status)) return ServiceRemoval::Failed;
        }
    }
    if (!DeleteService(service.get())) return ServiceRemoval::Failed;
    return timedOut ? ServiceRemoval::StopTimedOut : ServiceRemoval::Removed;
}

const wchar_t* ServiceRemovalName(ServiceRemoval r) {
    switch (r) {
    case ServiceRemoval::NotInstalled: return L"not installed";
    case ServiceRemoval::Removed: return L"removed";
    case ServiceRemoval::StopTimedOut: return L"did not stop in time; deleted";
    case ServiceRemoval::Failed: return L"could not be removed";
    }
    return L"?";
}

}  // namespace sys
