#pragma once
// The service control manager, for removing a program's old services.
#include <windows.h>
#include <functional>
#include <string>

namespace sys {

enum class ServiceRemoval {
    NotInstalled,  // the manager or the service could not be opened
    Removed,       // deleted (after it had stopped, when it was running)
    StopTimedOut,  // it did not report stopped within the bound; deleted anyway
    Failed,        // it could not be stopped or deleted
};

// Removes a service: one that is not running is deleted after 200 ms; a
// running one is sent the stop control and deleted once it reports stopped.
// The wait polls at the service's wait hint clamped to 100..1000 ms and lasts
// at most stopBoundMs. onFound runs once the service is known to exist.
ServiceRemoval RemoveServiceNamed(const std::wstring& name, DWORD stopBoundMs,
                                  const std::function<void()>& onFound);

const wchar_t* ServiceRemovalName(ServiceRemoval r);

}  // namespace sys
