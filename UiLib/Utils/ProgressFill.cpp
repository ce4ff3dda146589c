/*
 * Computes the filled rectangle of a progress bar: the value is clamped, and its share of the
 * range is scaled with truncating 64-bit division.
 */
#include "UiLib/Utils/ProgressFill.h"

#include <cstdint>

namespace UiLib {

UiRect ProgressFillRect(int min, int max, int value, int width, int height, bool horizontal) {
    if (min >= max) max = min + 1;
    if (value < min) value = min;
    if (value > max) value = max;
    // 64-bit intermediates: same integer results, no overflow for large ranges.
    const int64_t range = static_cast<int64_t>(max) - min;
    if (horizontal) {
        // Example: min 0, max 200, value 50 and width 300 give right = 300 * 50 / 200 = 75.
        int64_t right = static_cast<int64_t>(width) * (static_cast<int64_t>(value) - min) / range;
        return UiRect{0, 0, static_cast<int>(right), height};
    }
    // Vertical bars keep the bottom edge and move the top down: 40 in 0..100 at height 50 gives
    // top 50 * 60 / 100 = 30.
    int64_t top = static_cast<int64_t>(height) * (static_cast<int64_t>(max) - value) / range;
    return UiRect{0, static_cast<int>(top), width, height};
}

} // namespace UiLib
