#pragma once
// Reads what `aapt dump badging` reports about an APK: the zip container, the
// binary AndroidManifest.xml and the resource table resources.arsc. Platform-free
// (no Win32): built into the packaging-tool stand-in and natively for tests.
#include "Zip.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace apkread {

struct LocalizedText { std::string locale; std::string text; };  // UTF-8; locale as aapt prints it
struct DensityIcon { int density; std::string path; };            // 0 = default configuration

// One <uses-sdk> element; aapt prints each.
struct UsesSdk { std::string minSdkVersion, targetSdkVersion; };

// One activity with a MAIN action and a LAUNCHER category (aapt prints each).
struct LaunchableActivity { std::string name, label, icon; };

struct ApkInfo {
    std::string packageName, versionCode, versionName, sdkVersion, targetSdkVersion;  // as aapt prints them
    std::string label;                    // application label, default configuration ("" if none)
    std::vector<LocalizedText> labels;    // localised application labels
    std::string icon;                     // application icon path inside the APK, default/first configuration
    std::vector<DensityIcon> icons;       // application icon per density
    std::string launchableActivity;       // first MAIN+LAUNCHER activity, fully qualified; "" if none
    std::string launchableLabel, launchableIcon;

    // `icons` lists what aapt prints: one entry per density that some
    // configuration of the resource table names, unqualified configurations
    // counting as 160, so no 0 occurs; 65534 is anydpi, 65535 nodpi.

    // Further detail for the badging text.
    std::optional<std::string> platformBuildVersionName, compileSdkVersion, compileSdkVersionCodename;
    std::vector<LaunchableActivity> launchableActivities;  // in manifest order; the first is launchableActivity
    std::vector<UsesSdk> usesSdk;  // in manifest order; sdkVersion and targetSdkVersion are the first given
    bool hasApplication = false;   // without an <application> element aapt prints no "application:" line
};

// Random access to the APK's bytes (see Zip.h).
using standin::ByteSource;

// False, with a short reason in `error`, when the bytes are not a readable APK. Never throws, never crashes on hostile input.
bool ReadApk(const std::string& apkBytes, ApkInfo& info, std::string& error);
bool ReadApk(const ByteSource& apk, ApkInfo& info, std::string& error);
// One member of the APK (an icon, say); false when absent or damaged.
bool ReadApkFile(const std::string& apkBytes, const std::string& name, std::string& data);
bool ReadApkFile(const ByteSource& apk, const std::string& name, std::string& data);
// The text `aapt dump badging` prints for the lines this reader supports, UTF-8, "\n" line ends.
std::string FormatBadging(const ApkInfo& info);

// A value quoted as aapt quotes it: backslash, double quote and newline escaped.
std::string EscapeForBadging(const std::string& text);

}  // namespace apkread
