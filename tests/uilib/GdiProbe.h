#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

// GetGuiResources is a stub under Wine, so live GDI objects are counted from
// the handle table: K new objects fill every free slot and then K - free slots
// above the highest used one, so the highest slot they reach minus K follows
// the number of live objects.
inline int LiveGdiObjects() {
    constexpr int kProbes = 6000;
    std::vector<HBRUSH> probes;
    probes.reserve(kProbes);
    int highest = 0;
    for (int i = 0; i < kProbes; ++i) {
        HBRUSH b = ::CreateSolidBrush(RGB(i & 0xFF, 0, 0));
        if (!b) break;
        probes.push_back(b);
        highest = std::max<int>(highest, LOWORD(reinterpret_cast<UINT_PTR>(b)));
    }
    for (HBRUSH b : probes) ::DeleteObject(b);
    return highest - static_cast<int>(probes.size());
}
