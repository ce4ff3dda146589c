#pragma once
#include <string>

// What the packaging tool's "d badging" output says about an APK. Every
// field is empty until read; only PackageName, Label and LaunchableActivity
// are used by the installation.
struct ApkBadgingRecord {
    std::wstring PackageName;
    std::wstring VersionCode;
    std::wstring VersionName;
    std::wstring SdkVersion;
    std::wstring TargetSdkVersion;
    std::wstring Label;
    std::wstring LabelZhCN;
    std::wstring LaunchableActivity;
    std::wstring Icon;
    std::wstring SourceApk;  // the APK that was examined
};

// The value after the first occurrence of key (which ends with the value's
// opening quote) up to its closing "'": the one that ends the line or is
// followed by blanks and the next name=' (tools print an apostrophe inside a
// value as it is, or escaped). The tool's escapes (\' \" \\, and \n for a
// line break) are decoded, so both Tom's and Tom\'s give Tom's. Empty when
// the key is missing or the value is not closed on its line.
std::wstring ExtractQuotedValue(const std::wstring& text, const std::wstring& key);

// Assigns every field but SourceApk from the tool's output; keys that are
// missing give empty fields. The zh_CN label is also found under zh-CN.
// A package name or launchable activity that breaks Android's naming rules
// (below) is left empty, as if the tool had not printed it: both end up as
// words on the launcher's command line. Returns what was refused, for the
// log; empty when nothing was.
std::wstring FillBadging(const std::wstring& output, ApkBadgingRecord& record);

// A package name as Android requires: two or more parts separated by ".",
// each an ASCII letter followed by ASCII letters, digits or "_".
bool IsPackageName(const std::wstring& name);

// A launchable activity: a class name of dot-separated Java identifiers
// (ASCII letters, digits, "_" and "$", not starting with a digit); a leading
// "." makes it relative to the package, as Android reads it.
bool IsActivityName(const std::wstring& name);
