#include "net/SafeFileName.h"

#include <algorithm>
#include <cwctype>

namespace {

bool IsReservedDevice(const std::wstring& name) {
    // Windows maps these to devices whatever the extension ("CON.png" too).
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](wchar_t c) { return std::towupper(c); });
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* d : kPlain)
        if (stem == d) return true;
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0))
        return stem[3] >= L'0' && stem[3] <= L'9';
    return false;
}

}  // namespace

std::wstring SafeFileNameFromUrl(const std::wstring& url) {
    std::wstring path = url.substr(0, url.find_first_of(L"?#"));
    std::wstring::size_type scheme = path.find(L"://");
    if (scheme != std::wstring::npos) {
        // Past the host: a URL without a path names no file.
        std::wstring::size_type slash = path.find(L'/', scheme + 3);
        if (slash == std::wstring::npos) return {};
        path.erase(0, slash);
    }
    std::wstring name = path.substr(path.rfind(L'/') + 1);  // npos + 1 == 0: the whole text

    if (name.empty() || name.size() > 200) return {};
    if (name == L"." || name == L"..") return {};
    if (name.back() == L'.' || name.back() == L' ') return {};
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F) return {};
        if (std::wstring(L"<>:\"/\\|?*").find(c) != std::wstring::npos) return {};
    }
    if (IsReservedDevice(name)) return {};
    return name;
}
