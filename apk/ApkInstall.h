#pragma once
#include "stage/StageHost.h"

#include <string>

// The APK has arrived (ApkPath, or its second-copy name when that file is
// missing): installs it on a worker, as StartApkInstall does.
void OnApkDownloaded(const StageHostRef& host);

// Installs the APK at apkPath into the emulator on a worker, which ends the
// stage with ProgressMessage::ApkInstalled and its report (InstallApk).
void StartApkInstall(const StageHostRef& host, const std::wstring& apkPath);

// The worker's steps on the calling thread, without the hand-over: the APK
// checked (its hash when no job has checked it, its zip directory), its
// metadata read with the packaging tool, then installed with the emulator's
// installer tool; the emulator's list must show the application within 12 s
// of the tool's end, and the launcher arguments for the shortcut are chosen.
// Reports Done; AlreadyInstalled when the emulator lists the game already
// and the user has not confirmed installing it again (the launcher arguments
// are chosen then too); PackageDamaged (Apk) when the APK failed a check (it
// is deleted); ApkMissing, ApkUnreadable, HandlerNotStarted; HandlerFailed at
// once when the installer tool crashed or exited with a failure code without
// listing the game; NotListed.
StageReport InstallApk(StageHost& host, const std::wstring& apkPath);
