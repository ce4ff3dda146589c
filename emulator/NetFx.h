#pragma once
#include "stage/StageHost.h"

// True when a .NET Framework v4 runtime is registered.
bool IsNetFxInstalled();

// The .NET package has arrived: install it on a worker, which ends the stage
// with ProgressMessage::RuntimeReady (or the "用户取消" failure).
void OnNetFxDownloaded(const StageHostRef& host);
