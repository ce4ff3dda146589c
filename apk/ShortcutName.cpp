#include "apk/ShortcutName.h"

#include <cstdint>
#include <cwctype>

#include <algorithm>
#include <iterator>

namespace {

// Unicode's format characters (category Cf): invisible, and the bidirectional
// ones among them can make a name read backwards, hiding its real ending.
bool IsFormatCharacter(uint32_t cp) {
    static const uint32_t ranges[][2] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    auto after = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                                  [](uint32_t v, const uint32_t(&r)[2]) { return v < r[0]; });
    return after != std::begin(ranges) && cp <= (*(after - 1))[1];
}

// The text without its format characters; characters beyond U+FFFF may come
// as surrogate pairs (UTF-16 wchar_t) or whole.
std::wstring WithoutFormatCharacters(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = static_cast<uint32_t>(text[i]);
        size_t units = 1;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                units = 2;
            }
        }
        if (!IsFormatCharacter(cp)) out.append(text, i, units);
        i += units - 1;
    }
    return out;
}

std::wstring Sanitised(const std::wstring& text) {
    static const std::wstring refused = L"<>:\"/\\|?*";
    std::wstring name;
    for (wchar_t c : WithoutFormatCharacters(text))
        name += (c < 0x20 || c == 0x7F || refused.find(c) != std::wstring::npos) ? L'_' : c;
    // Windows drops trailing dots and blanks; trim leading blanks too, so
    // what is left is what the desktop shows.
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    size_t lead = 0;
    while (lead < name.size() && name[lead] == L' ') ++lead;
    name.erase(0, lead);
    if (name.size() > kMaxShortcutNameLength) {
        name.resize(kMaxShortcutNameLength);
        // Do not leave half of a surrogate pair.
        if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
        while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    }
    return name;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension.
bool IsDeviceName(const std::wstring& name) {
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    std::wstring upper;
    for (wchar_t c : base) upper += static_cast<wchar_t>(std::towupper(c));
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL") return true;
    return upper.size() == 4 && (upper.compare(0, 3, L"COM") == 0 || upper.compare(0, 3, L"LPT") == 0) &&
           upper[3] >= L'1' && upper[3] <= L'9';
}

bool Usable(const std::wstring& name) {
    return !name.empty() && !IsDeviceName(name);
}

}  // namespace

std::wstring ShortcutFileName(const std::wstring& label, const std::vector<std::wstring>& fallbacks) {
    std::wstring name = Sanitised(label);
    if (Usable(name)) return name;
    for (const std::wstring& f : fallbacks) {
        name = Sanitised(f);
        if (Usable(name)) return name;
    }
    return L"Game";
}
