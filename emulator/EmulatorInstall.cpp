#include "emulator/EmulatorInstall.h"
#include "log/SetupLog.h"

void StartEmulatorInstall(const StageHostRef& host) {
    // The emulator installation worker is not part of this build.
    SetupLog::Write(L"emulator", L"no emulator installer in this build; target drive " + host->Context().InstallDrive);
}
