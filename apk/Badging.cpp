/*
 * Reads the packaging tool's badging text. Each field is the text between its key and a closing
 * apostrophe on the same line, with backslash escapes decoded. FillBadging then empties a package
 * or activity name that breaks Android's naming rules and returns a note of what it emptied.
 * ClosesValue decides which apostrophe ends a value, since apostrophes inside values may come
 * unescaped.
 */
#include "apk/Badging.h"

namespace {

// Counting the end of the text as a line end lets every scan stop at i == size without a separate
// bound check.
bool IsLineEnd(const std::wstring& t, size_t i) { return i == t.size() || t[i] == L'\n' || t[i] == L'\r'; }

bool IsNameChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
           c == L'_' || c == L':';
}

// Whether the "'" at i closes its value. The tool does not escape an
// apostrophe inside a value, so only one that ends the line or is followed
// by blanks and the next name=' closes it.
bool ClosesValue(const std::wstring& t, size_t i) {
    size_t j = i + 1;
    if (IsLineEnd(t, j)) return true;
    // In "name='Tom's Game' versionCode='1'" the apostrophe after Tom is followed by "s", so it
    // stays in the value; the one after Game is followed by a blank and versionCode=', so it
    // closes.
    if (t[j] != L' ') return false;
    while (j < t.size() && t[j] == L' ') ++j;
    if (IsLineEnd(t, j)) return true;
    size_t k = j;
    while (k < t.size() && IsNameChar(t[k])) ++k;
    // The run of name characters must be non-empty and followed at once by "='": in "'Tom' s x'"
    // the blank after Tom leads to "s", then a blank, so that apostrophe does not close.
    return k > j && k + 1 < t.size() && t[k] == L'=' && t[k + 1] == L'\'';
}

}  // namespace

std::wstring ExtractQuotedValue(const std::wstring& text, const std::wstring& key) {
    const std::wstring::size_type p = text.find(key);
    if (p == std::wstring::npos) return {};
    std::wstring value;
    // Only the first occurrence of the key is read, and the value may not continue onto the next
    // line.
    for (size_t i = p + key.size(); !IsLineEnd(text, i); ++i) {
        const wchar_t c = text[i];
        if (c == L'\'' && ClosesValue(text, i)) return value;
        // A backslash that ends the line is kept as a literal character; otherwise the next
        // character is taken as is (n becomes a line break), so an escaped apostrophe is never
        // tested as a closer.
        if (c == L'\\' && !IsLineEnd(text, i + 1)) {
            const wchar_t next = text[++i];
            value += next == L'n' ? L'\n' : next;
        } else {
            value += c;
        }
    }
    return {};  // not closed on its line: a cut-off output is no value
}

// front is true at the start of each part: digits and "_" count only after a letter. "com.example"
// passes; "com" (no dot), "com." (empty last part) and "com.1a" fail.
bool IsPackageName(const std::wstring& name) {
    bool front = true, dotted = false;
    for (wchar_t c : name) {
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        if (c == L'.') {
            if (front) return false;  // empty part
            front = true;
            dotted = true;
        } else if (letter || (!front && ((c >= L'0' && c <= L'9') || c == L'_'))) {
            front = false;
        } else {
            return false;
        }
    }
    return dotted && !front;
}

bool IsActivityName(const std::wstring& name) {
    // A leading dot is skipped once; a name that is only "." is rejected at once.
    size_t i = !name.empty() && name[0] == L'.' ? 1 : 0;
    if (i == name.size()) return false;
    bool front = true;
    for (; i < name.size(); ++i) {
        const wchar_t c = name[i];
        // Unlike package parts, a part may start with "_" or "$".
        const bool start = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L'$';
        if (c == L'.') {
            if (front) return false;
            front = true;
        } else if (start || (!front && c >= L'0' && c <= L'9')) {
            front = false;
        } else {
            return false;
        }
    }
    // A trailing dot leaves front set and is rejected, as is ".." through the empty-part check.
    return !front;
}

std::wstring FillBadging(const std::wstring& output, ApkBadgingRecord& r) {
    struct Field {
        std::wstring ApkBadgingRecord::*member;
        const wchar_t* key;
    };
    // Each key ends with the value's opening quote, which ExtractQuotedValue needs to start right
    // at the value.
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
    // Assigns through member pointers; a key missing from the output gives an empty field.
    for (const Field& f : fields) r.*(f.member) = ExtractQuotedValue(output, f.key);
    // Newer tools name the locale as zh-CN.
    if (r.LabelZhCN.empty()) r.LabelZhCN = ExtractQuotedValue(output, L"application-label-zh-CN:'");

    std::wstring refused;
    // Only a non-empty value can be refused: an absent name is simply left empty and not reported.
    if (!r.PackageName.empty() && !IsPackageName(r.PackageName)) {
        refused += L"package name '" + r.PackageName + L"' ";
        r.PackageName.clear();
    }
    if (!r.LaunchableActivity.empty() && !IsActivityName(r.LaunchableActivity)) {
        refused += L"launchable activity '" + r.LaunchableActivity + L"' ";
        r.LaunchableActivity.clear();
    }
    if (!refused.empty()) refused += L"refused: not a name Android allows";
    return refused;
}
