#pragma once
#include "apk/Badging.h"

#include <windows.h>

#include <string>

// How long the packaging tool may take before it counts as hung.
constexpr DWORD kToolBoundMs = 60 * 1000;

// Runs the packaging tool toolFolder + "aapt.exe" (toolFolder ends with a
// backslash) as "d badging" on apkPath, hidden, its standard output captured
// in toolFolder + "info" (created anew, left in place), and reads the record
// from that UTF-8 text. SourceApk is apkPath. A tool that cannot start,
// fails or prints nothing leaves the other fields empty; so does one that
// has not ended after boundMs, which is then ended. An empty apkPath gives
// an empty record without running anything, and so does a tool folder that
// does not match its record (net/FileRecords.h), which is held from that
// check until the tool has ended.
ApkBadgingRecord ReadApkBadging(const std::wstring& apkPath, const std::wstring& toolFolder,
                                DWORD boundMs = kToolBoundMs);
