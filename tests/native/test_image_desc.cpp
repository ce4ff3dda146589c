/*
 * Checks how an image description string is read into an ImageDesc. The string is either a bare
 * file name or a list of key='value' pairs. Rectangles left unset stay zero and fade stays 255,
 * unknown keys are ignored, and input that names no file is refused.
 */
#include "UiLib/Utils/ImageDesc.h"

#include <gtest/gtest.h>

using namespace UiLib;

TEST(ParseImageDesc, PlainMemberName) {
    ImageDesc d;
    // Surrounding spaces are trimmed from a bare name, and with no list given every rectangle is
    // zero.
    ASSERT_TRUE(ParseImageDesc(L" tb.png ", d));
    EXPECT_EQ(d.file, L"tb.png");
    EXPECT_TRUE(d.source.IsZero());
    EXPECT_TRUE(d.dest.IsZero());
    EXPECT_TRUE(d.corner.IsZero());
    EXPECT_EQ(d.fade, 255);

    // An absolute path set by code (the application icon) is a plain name too.
    ASSERT_TRUE(ParseImageDesc(L"C:\\Program Files\\apkico\\12345.png", d));
    EXPECT_EQ(d.file, L"C:\\Program Files\\apkico\\12345.png");
}

TEST(ParseImageDesc, KeyValueLists) {
    struct Case {
        const wchar_t* text;
        const wchar_t* file;
        UiRect source, dest, corner;
    };
    // Both quote styles are accepted. Keys may come in any order with spaces around '=', and
    // unknown keys such as mask and xtiled are skipped.
    const Case cases[] = {
        // What the XML parser hands over for file=&apos;Btn_Min.png&apos; ...
        {L"file='Btn_Min.png' source='0,0,24,24'", L"Btn_Min.png", {0, 0, 24, 24}, {}, {}},
        // ... the same markup with double quotes inside single-quoted XML.
        {L"file=\"Btn_Min.png\" source=\"0,0,24,24\"", L"Btn_Min.png", {0, 0, 24, 24}, {}, {}},
        {L"file='progress.png' source='0,10,360,20' corner='2,2,2,2'", L"progress.png",
         {0, 10, 360, 20}, {}, {2, 2, 2, 2}},
        {L"file='sysset/check.png' source='0,64,16,80' dest='0,0,16,16'", L"sysset/check.png",
         {0, 64, 16, 80}, {0, 0, 16, 16}, {}},
        {L"  source = '1,2,3,4'   file = 'x.png' ", L"x.png", {1, 2, 3, 4}, {}, {}},
        {L"file='a.png' mask='#FFFF00FF' xtiled='true' source='0,0,8,8'", L"a.png", {0, 0, 8, 8}, {}, {}},
    };
    for (const Case& c : cases) {
        ImageDesc d;
        ASSERT_TRUE(ParseImageDesc(c.text, d)) << c.text;
        EXPECT_EQ(d.file, c.file) << c.text;
        EXPECT_EQ(d.source, c.source) << c.text;
        EXPECT_EQ(d.dest, c.dest) << c.text;
        EXPECT_EQ(d.corner, c.corner) << c.text;
    }
}

TEST(ParseImageDesc, FadeHoleAndFailures) {
    ImageDesc d;
    ASSERT_TRUE(ParseImageDesc(L"file='f.png' fade='128' hole='true'", d));
    EXPECT_EQ(d.fade, 128);
    EXPECT_TRUE(d.hole);
    // d still holds fade 128 from the previous parse, so getting 255 here shows that the
    // out-of-range 999 does not leave the earlier 128 in place.
    ASSERT_TRUE(ParseImageDesc(L"file='f.png' fade='999'", d));
    EXPECT_EQ(d.fade, 255);

    EXPECT_FALSE(ParseImageDesc(L"", d));
    EXPECT_FALSE(ParseImageDesc(L"   ", d));
    EXPECT_FALSE(ParseImageDesc(L"source='0,0,1,1'", d)); // list without a file
    // An unterminated value still yields what was readable.
    ASSERT_TRUE(ParseImageDesc(L"file='x.png' source='0,0,5", d));
    EXPECT_EQ(d.file, L"x.png");
    // Only three numbers were readable, so the fourth field of the rectangle stays 0.
    EXPECT_EQ(d.source, (UiRect{0, 0, 5, 0}));
}
