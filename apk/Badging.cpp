#include "apk/Badging.h"

std::wstring ExtractQuotedValue(const std::wstring& text, const std::wstring& key) {
    const std::wstring::size_type p = text.find(key);
    if (p == std::wstring::npos) return {};
    std::wstring value;
    for (std::wstring::size_type i = p + key.size(); i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\'') return value;
        if (c == L'\\' && i + 1 < text.size()) {
            const wchar_t next = text[++i];
            value += next == L'n' ? L'\n' : next;
        } else {
            value += c;
        }
    }
    return {};  // never closed: a cut-off output is no value
}

void FillBadging(const std::wstring& output, ApkBadgingRecord& r) {
    struct Field {
        std::wstring ApkBadgingRecord::*member;
        const wchar_t* key;
    };
    static const Field fields[] = {
        {&ApkBadgingRecord::PackageName, L"package: name='"},
        {&ApkBadgingRecord::VersionCode, L"versionCode='"},
        {&ApkBadgingRecord::VersionName, L"versionName='"},
        {&ApkBadgingRecord::SdkVersion, L"sdkVersion:'"},
        {&ApkBadgingRecord::TargetSdkVersion, L"targetSdkVersion:'"},
        {&ApkBadgingRecord::Label, L"application-label:'"},
        {&ApkBadgingRecord::LabelZhCN, L"application-label-zh_CN:'"},
        {&ApkBadgingRecord::LaunchableActivity, L"launchable-activity: name='"},
        {&ApkBadgingRecord::Icon, L"icon='"},
    };
    for (const Field& f : fields) r.*(f.member) = ExtractQuotedValue(output, f.key);
}
