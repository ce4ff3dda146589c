#include "emulator/NetFx.h"
#include "log/SetupLog.h"
#include "sys/Registry.h"

#include <windows.h>

bool IsNetFxInstalled() {
    static const wchar_t* const keys[] = {L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4",
                                          L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4.0"};
    for (const wchar_t* k : keys)
        if (sys::RegistryKeyOpens(HKEY_LOCAL_MACHINE, k, KEY_ALL_ACCESS)) return true;
    return false;
}

void OnNetFxDownloaded(const StageHostRef& host) {
    host->Context().NetFxDownloading = 0;
    // Installing the runtime is not part of this build: the flow stops here.
    SetupLog::Write(L"netfx", L"no .NET installer in this build");
}
