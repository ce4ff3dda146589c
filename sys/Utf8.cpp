/*
 * Converts between UTF-8 and wide text by hand. Utf8ToWide decodes each sequence to a code point,
 * and AppendCodePoint writes it as one unit or, where wchar_t is 16-bit, as a surrogate pair.
 * WideToUtf8 takes one character at a time from NextCharUtf8, which joins pairs, and AppendUtf8
 * encodes it. Bad input becomes U+FFFD instead of stopping the conversion.
 */
#include "sys/Utf8.h"

namespace sys {

namespace {

void AppendCodePoint(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            // E.g. U+1F600: minus 0x10000 is 0xF600, giving high 0xD800+0x3D=0xD83D and low
            // 0xDC00+0x200=0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

void AppendUtf8(std::string& out, char32_t cp) {
    // One to four bytes by range. E.g. U+00E9 becomes 0xC0|3=0xC3, then 0x80|0x29=0xA9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::wstring Utf8ToWide(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Lead byte 110xxxxx has one continuation byte, 1110xxxx two and 11110xxx three; a stray
        // continuation byte or 0xF8 and above gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) { out.push_back(L'\uFFFD'); ++i; continue; }
        // 0x3F>>extra keeps the lead's payload bits: 0x1F for one extra byte, 0x0F for two, 0x07
        // for three.
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        // Only the lead byte is consumed, so the bytes after it are decoded afresh, and each bad
        // byte gives its own U+FFFD.
        if (!ok || cp > 0x10FFFF) { out.push_back(L'\uFFFD'); ++i; continue; }
        AppendCodePoint(out, cp);
        i += extra + 1;
    }
    return out;
}

std::string NextCharUtf8(std::wstring_view w, size_t& i) {
    // Text from Windows is UTF-16 whatever the width of wchar_t here: pairs join.
    const char32_t mask = sizeof(wchar_t) == 2 ? 0xFFFF : 0xFFFFFFFF;
    // i moves past the first unit here, and once more below when a low surrogate follows.
    char32_t cp = static_cast<char32_t>(w[i++]) & mask;
    if (cp >= 0xD800 && cp < 0xDC00 && i < w.size()) {
        char32_t lo = static_cast<char32_t>(w[i]) & mask;
        if (lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
        }
    }
    // A high surrogate without a low one after it, a stray low surrogate, and anything above
    // U+10FFFF all become U+FFFD.
    if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) cp = 0xFFFD;
    std::string out;
    AppendUtf8(out, cp);
    return out;
}

std::string WideToUtf8(std::wstring_view w) {
    std::string out;
    // One byte per unit is reserved, enough for ASCII; longer encodings grow the string.
    out.reserve(w.size());
    for (size_t i = 0; i < w.size();) out += NextCharUtf8(w, i);
    return out;
}

}  // namespace sys
