#include "apk/ApkInstall.h"
#include "log/SetupLog.h"

void OnApkDownloaded(const StageHostRef& host) {
    host->Context().ApkDownloading = 0;
    // Installing into the emulator is not part of this build.
    SetupLog::Write(L"apk", L"no APK installer in this build");
}
