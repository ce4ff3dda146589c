#include "UiLib/Utils/DisplayScale.h"

#include <gtest/gtest.h>

using namespace UiLib;

TEST(DisplayScale, LengthsRoundHalfAwayFromZero) {
    struct Case { int value, dpi, expected; };
    const Case cases[] = {
        {600, 96, 600},  {600, 144, 900}, {400, 192, 800}, {247, 144, 371}, // 370.5
        {153, 144, 230}, {3, 144, 5},     {45, 144, 68},   {7, 120, 9},     // 8.75
        {-3, 144, -5},   {1, 72, 1},      {0, 192, 0},     {24, 168, 42},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleLength(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi;
}

TEST(DisplayScale, NeighboursKeepTheirSharedEdgeAndCellsTheirSize) {
    // The window's two buttons touch at every scale.
    for (int dpi : {96, 120, 144, 168, 192}) {
        EXPECT_EQ(ScaleRect({552, 0, 576, 24}, dpi).right, ScaleRect({576, 0, 600, 24}, dpi).left) << dpi;
        // A shadow cell at x 205 keeps the scaled 3 pixels, though 205 * 1.5 is not whole.
        EXPECT_EQ(ScaleCell({205, 0, 208, 3}, dpi).Width(), ScaleLength(3, dpi)) << dpi;
    }
    EXPECT_EQ(ScaleRect({210, 28, 390, 73}, 144), (UiRect{315, 42, 585, 110}));
}

TEST(DisplayScale, ImagesOfTheNearestLargerScale) {
    struct Case { int dpi, percent; };
    const Case cases[] = {{72, 100}, {96, 100}, {97, 150}, {120, 150}, {144, 150},
                          {145, 200}, {168, 200}, {192, 200}, {288, 200}};
    for (const Case& c : cases) EXPECT_EQ(ImageScaleFor(c.dpi), c.percent) << c.dpi;

    struct Name { const wchar_t* name; int percent; const wchar_t* expected; };
    const Name names[] = {
        {L"install.png", 100, L"install.png"},
        {L"install.png", 150, L"install@150.png"},
        {L"sysset/check.png", 200, L"sysset/check@200.png"},
        {L"v1.2/frame", 200, L"v1.2/frame@200"},  // a dot in a folder is no extension
        {L"C:\\skin.d\\tb.png", 150, L"C:\\skin.d\\tb@150.png"},
    };
    for (const Name& n : names) EXPECT_EQ(ScaledImageName(n.name, n.percent), n.expected) << n.name;
}

TEST(DisplayScale, CutsMapOntoTheOtherScalesImage) {
    // A 45-row state of a 180 x 135 strip is 68 rows of the 270 x 204 one at 150 %.
    EXPECT_EQ(MapImageRect({0, 45, 180, 90}, 180, 135, 270, 204), (UiRect{0, 68, 270, 136}));
    EXPECT_EQ(MapImageRect({0, 90, 180, 135}, 180, 135, 360, 270), (UiRect{0, 180, 360, 270}));
    EXPECT_EQ(MapImageRect({2, 2, 2, 2}, 360, 20, 720, 40), (UiRect{4, 4, 4, 4}));
    EXPECT_EQ(MapImageRect({3, 4, 5, 6}, 24, 72, 24, 72), (UiRect{3, 4, 5, 6}));
    EXPECT_EQ(MapImageRect({3, 4, 5, 6}, 0, 0, 24, 72), (UiRect{3, 4, 5, 6}));  // no size known: as given
}
