/*
 * Converts 96-DPI layout numbers to a display's DPI, and picks and names the skin image variant
 * for that DPI. Every scaled length goes through Ratio, which rounds half away from zero in 64-bit
 * arithmetic. MapImageRect reuses Ratio to move a rectangle from one image size to another.
 */
#include "UiLib/Utils/DisplayScale.h"

#include <cstdint>

namespace UiLib {

namespace {

// n * num / den rounded half away from zero, in 64 bits.
int Ratio(int n, int num, int den) {
    if (den <= 0) return n;
    const int64_t p = static_cast<int64_t>(n) * num;
    const int64_t half = den / 2;
    // Example: Ratio(5, 144, 96) gives p = 720 and half = 48, so (720 + 48) / 96 = 8, with 7.5
    // rounded up. Ratio(-5, 144, 96) gives -8, so negative lengths mirror positive ones.
    return static_cast<int>(p >= 0 ? (p + half) / den : -((-p + half) / den));
}

} // namespace

int ScaleLength(int value, int dpi) { return dpi == kBaseDpi ? value : Ratio(value, dpi, kBaseDpi); }

UiRect ScaleRect(const UiRect& rc, int dpi) {
    return UiRect{ScaleLength(rc.left, dpi), ScaleLength(rc.top, dpi), ScaleLength(rc.right, dpi),
                  ScaleLength(rc.bottom, dpi)};
}

UiRect ScaleCell(const UiRect& rc, int dpi) {
    const int left = ScaleLength(rc.left, dpi), top = ScaleLength(rc.top, dpi);
    // Width and height are scaled rather than right and bottom, so the cell's size does not depend
    // on its position. At 144 DPI, x = 1 and w = 1 give left 2 and width 2, while ScaleRect would
    // give 2..3, a width of 1.
    return UiRect{left, top, left + ScaleLength(rc.Width(), dpi), top + ScaleLength(rc.Height(), dpi)};
}

int ImageScaleFor(int dpi) {
    if (dpi <= kBaseDpi) return 100;
    // At 120 DPI, 12000 <= 14400, so 150 is chosen; at 168 DPI, 16800 > 14400, so 200 is chosen.
    if (dpi * 100 <= kBaseDpi * 150) return 150;
    return 200;
}

std::wstring ScaledImageName(const std::wstring& name, int percent) {
    if (percent == 100) return name;
    const size_t slash = name.find_last_of(L"/\\");
    size_t dot = name.find_last_of(L'.');
    // A dot before the last slash belongs to a folder, so the suffix goes at the end: "a.b/c"
    // becomes "a.b/c@150".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) dot = name.size();
    return name.substr(0, dot) + L"@" + std::to_wstring(percent) + name.substr(dot);
}

UiRect MapImageRect(const UiRect& rc, int baseWidth, int baseHeight, int width, int height) {
    if (baseWidth <= 0 || baseHeight <= 0) return rc;
    return UiRect{Ratio(rc.left, width, baseWidth), Ratio(rc.top, height, baseHeight),
                  Ratio(rc.right, width, baseWidth), Ratio(rc.bottom, height, baseHeight)};
}

} // namespace UiLib
