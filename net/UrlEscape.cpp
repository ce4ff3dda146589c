/*
 * Percent-escapes wide text for URLs. Each character that must be escaped is turned by
 * sys::NextCharUtf8 into its UTF-8 bytes, and each byte becomes "%XX" with upper-case digits, so
 * 'é' gives "%C3%A9".
 */
#include "net/UrlEscape.h"
#include "sys/Utf8.h"

#include <cstdint>

namespace {

const wchar_t kHex[] = L"0123456789ABCDEF";

void AppendEscapes(std::wstring& out, const std::string& bytes) {
    for (unsigned char b : bytes) {
        out += L'%';
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

// '%' is not in this set, so escapes already in the text pass through unchanged.
bool NeedsEscapeOnWire(wchar_t c) {
    return c <= 0x20 || c >= 0x7F || std::wstring(L"\"<>`{}").find(c) != std::wstring::npos;
}

bool Unreserved(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'-' || c == L'.' || c == L'_' || c == L'~';
}

}  // namespace

std::wstring WireForm(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (NeedsEscapeOnWire(text[i]))
            AppendEscapes(out, sys::NextCharUtf8(text, i));
        else
            out += text[i++];
    }
    return out;
}

std::wstring WireUrl(const std::wstring& url) {
    const std::size_t scheme = url.find(L"://");
    // Escaping starts at the first '/', '?' or '#' after the host. With no "://" the whole text is
    // escaped, and with none of those characters the URL is returned as it is.
    const std::size_t from = scheme == std::wstring::npos ? 0 : url.find_first_of(L"/?#", scheme + 3);
    if (from == std::wstring::npos) return url;
    return url.substr(0, from) + WireForm(url.substr(from));
}

std::wstring EscapeQueryValue(const std::wstring& value) {
    std::wstring out;
    for (std::size_t i = 0; i < value.size();) {
        if (Unreserved(value[i]))
            out += value[i++];
        else
            AppendEscapes(out, sys::NextCharUtf8(value, i));
    }
    return out;
}
