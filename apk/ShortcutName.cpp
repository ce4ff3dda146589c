#include "apk/ShortcutName.h"

#include <cwctype>

namespace {

std::wstring Sanitised(const std::wstring& text) {
    static const std::wstring refused = L"<>:\"/\\|?*";
    std::wstring name;
    for (wchar_t c : text) name += (c < 0x20 || c == 0x7F || refused.find(c) != std::wstring::npos) ? L'_' : c;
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
