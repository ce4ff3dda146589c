#include "emulator/Version.h"

#include "shell/Handover.h"  // ParseHandleValue: the runtime's decimal conversion

namespace {

long long Decimal(const std::wstring& text) {
    return static_cast<long long>(ParseHandleValue(text));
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
