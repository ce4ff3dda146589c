#pragma once
#include "stage/StageHost.h"

#include <functional>

// The installer the .NET package holds at its top level.
constexpr const wchar_t* kNetFxInstaller = L"NetFx20SP2_x86.exe";

// True when a .NET Framework v4 runtime is registered (either key opens with
// full access).
bool IsNetFxInstalled();

// Work the flow hands in to run while the user works through the installer
// (the packaging tool's quiet fetch), so this module needs nothing of apk/.
using WhileInstallerRuns = std::function<void(InstallContext&)>;

// The .NET package has arrived: installs it on a worker, which ends the
// stage with ProgressMessage::RuntimeReady and its report: Done when the
// runtime is there afterwards; PackageDamaged (NetFx) when the package failed
// its hash (one found in TEMP) or its archive test (it is deleted); DiskFull
// when TEMP has no room for what it holds; NetFxMissing otherwise (the
// installer cancelled, failed or never started).
void OnNetFxDownloaded(const StageHostRef& host, WhileInstallerRuns meanwhile);

// The worker's steps on the calling thread, without the hand-over: the
// package checked, unpacked into TempFolder, its installer run (waited for
// without limit: it is the user's own installer window), meanwhile run once
// it has started (or failed to), the runtime checked again. The package and
// the installer are deleted.
StageReport InstallNetFx(StageHost& host, const WhileInstallerRuns& meanwhile);
