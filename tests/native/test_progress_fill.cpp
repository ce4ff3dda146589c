/*
 * Checks ProgressFillRect, which maps a value within min..max to the filled part of a w by h bar.
 * Horizontal bars grow from the left and vertical bars grow from the bottom, with values clamped
 * to the range and a degenerate range widened to one step.
 */
#include "UiLib/Utils/ProgressFill.h"

#include <gtest/gtest.h>

using namespace UiLib;

TEST(ProgressFillRect, Table) {
    // The expected fill is given as left, top, right and bottom; for {5, 5, 9}, max becomes 6 and
    // 9 clamps to 6, which fills the whole width.
    struct Case { int min, max, value, w, h; bool hor; UiRect fill; };
    const Case cases[] = {
        // The installer's 590 x 10 bar, 0..100.
        {0, 100, 0, 590, 10, true, {0, 0, 0, 10}},
        {0, 100, 50, 590, 10, true, {0, 0, 295, 10}},
        {0, 100, 33, 590, 10, true, {0, 0, 194, 10}},   // 19470 / 100, truncated
        {0, 100, 100, 590, 10, true, {0, 0, 590, 10}},
        // Value outside the range is clamped.
        {0, 100, 150, 590, 10, true, {0, 0, 590, 10}},
        {0, 100, -5, 590, 10, true, {0, 0, 0, 10}},
        // Offset range.
        {10, 20, 15, 100, 8, true, {0, 0, 50, 8}},
        // min >= max: max becomes min + 1.
        {5, 5, 5, 100, 10, true, {0, 0, 0, 10}},
        {5, 5, 9, 100, 10, true, {0, 0, 100, 10}},
        {7, 3, 8, 100, 10, true, {0, 0, 100, 10}},
        // Vertical bars fill from the bottom.
        {0, 100, 0, 10, 200, false, {0, 200, 10, 200}},
        {0, 100, 25, 10, 200, false, {0, 150, 10, 200}},
        {0, 100, 100, 10, 200, false, {0, 0, 10, 200}},
        {0, 3, 1, 10, 100, false, {0, 66, 10, 100}},
        {0, 100, 200, 10, 200, false, {0, 0, 10, 200}},
        // Large ranges do not overflow.
        {0, 2000000000, 1000000000, 590, 10, true, {0, 0, 295, 10}},
    };
    for (const Case& c : cases) {
        // For vertical bars, top is h * (max - value) / (max - min) truncated: 100 * 2 / 3 = 66,
        // not 100 - 33.
        UiRect r = ProgressFillRect(c.min, c.max, c.value, c.w, c.h, c.hor);
        EXPECT_EQ(r, c.fill) << c.min << ".." << c.max << " v=" << c.value << (c.hor ? " hor" : " ver")
                             << " got " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}
