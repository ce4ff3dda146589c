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

// The .NET package has arrived: shows the red note and installs it on a
// worker, which ends the stage with ProgressMessage::RuntimeReady, or with the
// "用户取消" failure when the runtime is still missing afterwards. With
// mayFetchAgain a package that fails its test is deleted and handed back
// with ProgressMessage::NetFxDownloaded, for the flow to fetch it again.
void OnNetFxDownloaded(const StageHostRef& host, bool mayFetchAgain, WhileInstallerRuns meanwhile);

// The worker's steps on the calling thread, hand-over included: the package
// tested, unpacked into TempFolder, its installer run (waited for without
// limit: it is the user's own installer window), meanwhile run once it has
// started (or failed to), the runtime checked again. The package and the
// installer are deleted. A package that fails its test is deleted; with
// mayFetchAgain nothing else is done: false, the caller has it fetched again.
bool InstallNetFx(StageHost& host, bool mayFetchAgain, const WhileInstallerRuns& meanwhile);
