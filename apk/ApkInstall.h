#pragma once
#include "stage/StageHost.h"

#include <string>

// The APK has arrived (ApkPath, or its second-copy name when that file is
// missing): shows the installation texts and starts the installation. With
// mayFetchAgain an APK whose zip directory does not read is deleted instead
// and nothing is started: false, the caller has it fetched again.
bool OnApkDownloaded(const StageHostRef& host, bool mayFetchAgain);

// Reads the APK's metadata with the packaging tool on the calling thread,
// then installs it into the emulator on a worker: the emulator's installer
// tool runs (after a question when the application is installed already),
// the emulator's list must show the application within 12 s of its end (at
// once when the tool crashed or exited with a failure code, else "ApkHandler"
// without waiting), and the launcher arguments for the shortcut are chosen. The worker ends the
// stage with ProgressMessage::ApkInstalled, or the run with the failure
// captions "APK丢失", "解析失败", "ApkHandler" or "超时".
void StartApkInstall(const StageHostRef& host, const std::wstring& apkPath);
