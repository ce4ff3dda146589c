/*
 * Parsers for layout attribute text: whitespace trimming, ASCII case-insensitive comparison, hex
 * colours, booleans, and comma-separated integers for rectangles, sizes and single numbers.
 * ParseRect, ParseSize and ParseInt all read through ParseInts; failures return false or the
 * caller's fallback and leave the output untouched.
 */
#include "UiLib/Utils/AttrParse.h"

namespace UiLib {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Only ASCII letters are folded to lower case.
wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Reads up to `count` comma-separated integers; returns how many were read.
int ParseInts(std::wstring_view text, int* values, int count) {
    // Reads sign and digits, skipping spaces, and stops at the first non-number or missing comma
    // while keeping what it has read: "1, 2 x" fills two values, "" fills none.
    size_t i = 0;
    int n = 0;
    while (n < count) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        bool neg = false;
        if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) { neg = text[i] == L'-'; ++i; }
        if (i >= text.size() || text[i] < L'0' || text[i] > L'9') break;
        long long v = 0;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
            // Digits beyond the cap are consumed but ignored, keeping the value under 10^9 so it
            // fits an int: "12345678901" reads as 123456789.
            if (v < 100000000) v = v * 10 + (text[i] - L'0');
            ++i;
        }
        values[n++] = static_cast<int>(neg ? -v : v);
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i < text.size() && text[i] == L',') ++i;
        else break;
    }
    return n;
}

} // namespace

std::wstring_view Trim(std::wstring_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    return t;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool ParseColor(std::wstring_view text, uint32_t& argb) {
    text = Trim(text);
    if (!text.empty() && text.front() == L'#') text.remove_prefix(1);
    // The leading '#' is optional; only 6 or 8 hex digits are accepted.
    if (text.size() != 8 && text.size() != 6) return false;
    uint32_t v = 0;
    for (wchar_t c : text) {
        int h = HexValue(c);
        if (h < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(h);
    }
    // Six digits mean opaque: "#336699" becomes 0xFF336699.
    if (text.size() == 6) v |= 0xFF000000u;
    argb = v;
    return true;
}

bool ParseRect(std::wstring_view text, UiRect& rc) {
    int v[4] = {0, 0, 0, 0};
    // Missing trailing values stay 0, so "5" gives {5, 0, 0, 0}; text with no number at all fails.
    if (ParseInts(text, v, 4) == 0) return false;
    rc = UiRect{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSize(std::wstring_view text, UiSize& size) {
    int v[2] = {0, 0};
    if (ParseInts(text, v, 2) == 0) return false;
    size = UiSize{v[0], v[1]};
    return true;
}

bool ParseBool(std::wstring_view text) {
    text = Trim(text);
    // Only "true" in any case or "1" count as true; "yes" or an empty string are false.
    return EqualsNoCase(text, L"true") || text == L"1";
}

int ParseInt(std::wstring_view text, int fallback) {
    int v = 0;
    // Reads the first number only: "12,34" gives 12 and "abc" gives the fallback.
    return ParseInts(text, &v, 1) == 1 ? v : fallback;
}

} // namespace UiLib
