#pragma once
#include "stage/StageHost.h"

// The APK has arrived: read its metadata and install it into the emulator on
// a worker, which ends the stage with ProgressMessage::ApkInstalled.
void OnApkDownloaded(const StageHostRef& host);
