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
void FillBadging(const std::wstring& output, ApkBadgingRecord& record);
