/*
 * Turns a download URL into a file name: it cuts off the fragment, splits off the query, checks
 * the last path segment with Storable, and then appends the query with forbidden characters
 * replaced, or a digest of the query when the name would be too long.
 */
#include "net/SafeFileName.h"
#include "net/MD5Checksum.h"
#include "sys/Utf8.h"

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

bool IsForbidden(wchar_t c) {
    return c < 0x20 || c == 0x7F || std::wstring(L"<>:\"/\\|?*").find(c) != std::wstring::npos;
}

bool Storable(const std::wstring& name) {
    if (name.empty() || name.size() > kMaxSafeFileName) return false;
    if (name == L"." || name == L"..") return false;
    if (name.back() == L'.' || name.back() == L' ') return false;
    if (std::any_of(name.begin(), name.end(), IsForbidden)) return false;
    return !IsReservedDevice(name);
}

}  // namespace

std::wstring SafeFileNameFromUrl(const std::wstring& url) {
    const std::wstring noFragment = url.substr(0, url.find(L'#'));
    const size_t q = noFragment.find(L'?');
    std::wstring path = noFragment.substr(0, q);
    std::wstring query = q == std::wstring::npos ? std::wstring() : noFragment.substr(q + 1);
    std::wstring::size_type scheme = path.find(L"://");
    if (scheme != std::wstring::npos) {
        // Past the host: a URL without a path names no file.
        std::wstring::size_type slash = path.find(L'/', scheme + 3);
        if (slash == std::wstring::npos) return {};
        path.erase(0, slash);
    }
    const std::wstring segment = path.substr(path.rfind(L'/') + 1);  // npos + 1 == 0: the whole text
    if (!Storable(segment)) return {};
    // A bare trailing '?' leaves an empty query, so the segment is returned alone.
    if (query.empty()) return segment;

    std::wstring name = segment + L"_";
    for (wchar_t c : query) name += IsForbidden(c) ? L'_' : c;
    // The digest name is the segment's length plus 17 characters, so a segment longer than 183
    // characters then fails Storable and the result is empty. A query ending in '.' or ' ' also
    // gives an empty result.
    if (name.size() > kMaxSafeFileName) name = segment + L"_" + DigestBytes(sys::WideToUtf8(query)).substr(0, 16);
    return Storable(name) ? name : std::wstring();
}
