/*
 * Turns a URL into a bare local file name. The query and fragment are cut off and the text after
 * the last slash is kept. The result is empty for any name that Windows would refuse or change,
 * and IsReservedDeviceName handles the device names.
 */
#include "download/PackageFileName.h"

#include <algorithm>
#include <cwctype>

namespace {

bool IsReservedDeviceName(const std::wstring& name) {
    // Only the part before the first dot counts, with trailing blanks dropped and letters
    // upper-cased, so "nul.txt" and "Com1 .log" both match.
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](wchar_t c) { return std::towupper(c); });
    static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"COM1", L"COM2", L"COM3",
                                             L"COM4", L"COM5", L"COM6", L"COM7", L"COM8", L"COM9",
                                             L"LPT1", L"LPT2", L"LPT3", L"LPT4", L"LPT5", L"LPT6",
                                             L"LPT7", L"LPT8", L"LPT9"};
    for (const wchar_t* d : devices)
        if (stem == d) return true;
    return false;
}

}  // namespace

std::wstring PackageFileNameFromUrl(const std::wstring& url) {
    // A URL with neither '?' nor '#' is kept whole, because find_first_of then gives npos.
    std::wstring rest = url.substr(0, url.find_first_of(L"?#"));
    size_t slash = rest.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? rest : rest.substr(slash + 1);
    if (name.empty() || name == L"." || name == L"..") return std::wstring();
    for (wchar_t c : name) {
        if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' ||
            c == L'<' || c == L'>' || c == L'|')
            return std::wstring();
    }
    // Windows drops trailing dots and blanks, which would change the name.
    if (name.back() == L'.' || name.back() == L' ') return std::wstring();
    if (IsReservedDeviceName(name)) return std::wstring();
    return name;
}
