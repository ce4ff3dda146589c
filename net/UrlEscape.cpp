#include "net/UrlEscape.h"

#include <cstdint>

namespace {

const wchar_t kHex[] = L"0123456789ABCDEF";

// One character's UTF-8 bytes, starting at text[i]; advances i past it.
std::string NextUtf8(const std::wstring& text, std::size_t& i) {
    uint32_t c = static_cast<uint32_t>(text[i++]);
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size()) {
        uint32_t low = static_cast<uint32_t>(text[i]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;

    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void AppendEscapes(std::wstring& out, const std::string& bytes) {
    for (unsigned char b : bytes) {
        out += L'%';
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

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
            AppendEscapes(out, NextUtf8(text, i));
        else
            out += text[i++];
    }
    return out;
}

std::wstring EscapeQueryValue(const std::wstring& value) {
    std::wstring out;
    for (std::size_t i = 0; i < value.size();) {
        if (Unreserved(value[i]))
            out += value[i++];
        else
            AppendEscapes(out, NextUtf8(value, i));
    }
    return out;
}
