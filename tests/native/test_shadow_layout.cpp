/*
 * Checks the layout of a shadow frame built from eight pieces of one image: four corners and the
 * strips between them, with no centre piece. Rectangles are left, top, right, bottom. Pieces run
 * in the order top-left, top, top-right, left, right, bottom-left, bottom, bottom-right. Sources
 * are cut from the image, destinations are placed on a window of the given size, and the inner
 * rectangle is what the border leaves.
 */
#include "UiLib/Utils/ShadowLayout.h"

#include <gtest/gtest.h>

using namespace UiLib;

namespace {

// The shadow window's corners: 3 x 3 cells of a 210 x 143 frame image.
ShadowCorners InstallerCorners() {
    // CornerFromXywh turns x, y, width, height into edges, so {205, 0, 3, 3} becomes {205, 0, 208,
    // 3}.
    ShadowCorners c;
    c.topLeft = CornerFromXywh({0, 0, 3, 3});
    c.topRight = CornerFromXywh({205, 0, 3, 3});
    c.bottomLeft = CornerFromXywh({0, 136, 3, 3});
    c.bottomRight = CornerFromXywh({205, 136, 3, 3});
    return c;
}

} // namespace

TEST(ShadowLayout, DestinationsOfTheShadowWindow) {
    // With 3-pixel corners on a 606 x 406 window, the right column starts at 606 - 3 = 603 and the
    // bottom row at 406 - 3 = 403. The edge strips fill the space between.
    auto d = ShadowDestinations(606, 406, InstallerCorners());
    const UiRect expected[] = {
        {0, 0, 3, 3},       {3, 0, 603, 3},   {603, 0, 606, 3},   {0, 3, 3, 403},
        {603, 3, 606, 403}, {0, 403, 3, 406}, {3, 403, 603, 406}, {603, 403, 606, 406},
    };
    for (int i = 0; i < kShadowPieceCount; ++i) EXPECT_EQ(d[i], expected[i]) << "piece " << i;
    EXPECT_EQ(ShadowInnerRect(606, 406, InstallerCorners()), (UiRect{3, 3, 603, 403}));
}

TEST(ShadowLayout, UnevenCornersFollowTheirOwnMeasures) {
    ShadowCorners c;
    c.topLeft = {0, 0, 4, 5};       // wTL 4, hTL 5
    c.topRight = {50, 0, 56, 7};    // wTR 6, hTR 7
    c.bottomLeft = {0, 40, 8, 49};  // wBL 8, hBL 9
    c.bottomRight = {50, 40, 56, 49};
    auto d = ShadowDestinations(100, 80, c);
    // a is the window width less the top-right width; b is the height less the bottom-left height.
    // The left strip runs from the top-left height 5 down to b, while the right strip starts
    // lower, at the top-right height 7.
    const int a = 100 - 6, b = 80 - 9;
    const UiRect expected[] = {
        {0, 0, 4, 5}, {4, 0, a, 5}, {a, 0, 100, 7}, {0, 5, 4, b},
        {a, 7, 100, b}, {0, b, 8, 80}, {8, b, a, 80}, {a, b, 100, 80},
    };
    for (int i = 0; i < kShadowPieceCount; ++i) EXPECT_EQ(d[i], expected[i]) << "piece " << i;
}

TEST(ShadowLayout, SourcesAreCornersAndTheStripsBetween) {
    // The top strip is cut from x 3, the end of the top-left corner, to x 205, the start of the
    // top-right corner. The side strips span y 3 to 136 in the same way.
    auto s = ShadowSources(InstallerCorners());
    const UiRect expected[] = {
        {0, 0, 3, 3},     {3, 0, 205, 3},     {205, 0, 208, 3},     {0, 3, 3, 136},
        {205, 3, 208, 136}, {0, 136, 3, 139}, {3, 136, 205, 139}, {205, 136, 208, 139},
    };
    for (int i = 0; i < kShadowPieceCount; ++i) EXPECT_EQ(s[i], expected[i]) << "piece " << i;
}
