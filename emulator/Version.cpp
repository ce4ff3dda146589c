#include "emulator/Version.h"

#include <cwchar>

namespace {

// The runtime's decimal conversion: leading blanks, a sign, then digits; none gives 0.
long long Decimal(const std::wstring& text) {
    return std::wcstoll(text.c_str(), nullptr, 10);
}

// Head before the first dot; without a dot the head is empty and the rest is
// the whole text.
void SplitHead(std::wstring& rest, std::wstring& head) {
    size_t dot = rest.find(L'.');
    if (dot == std::wstring::npos) {
        head.clear();
        return;
    }
    head = rest.substr(0, dot);
    rest = rest.substr(dot + 1);
}

}  // namespace

bool IsVersionOlder(const std::wstring& required, const std::wstring& installed) {
    std::wstring r = required, i = installed, rh, ih;
    for (int round = 0; round < 3; ++round) {
        SplitHead(r, rh);
        SplitHead(i, ih);
        long long a = Decimal(rh), b = Decimal(ih);
        if (a > b) return true;
        if (a < b) return false;
    }
    return Decimal(r) > Decimal(i);
}
