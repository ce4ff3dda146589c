/*
 * Checks the UiLib parsers that turn attribute text into colours, rectangles, sizes, booleans and
 * integers, and what each out-value holds after text they refuse.
 */
#include "UiLib/Utils/AttrParse.h"

#include <gtest/gtest.h>

using namespace UiLib;

// Eight hex digits are read as ARGB, and six get an opaque FF alpha. The # and surrounding blanks
// are optional. Any other length or a non-hex digit fails and leaves v at its sentinel.
TEST(ParseColor, AcceptsBothLengthsAndCases) {
    struct Case { const wchar_t* text; bool ok; uint32_t argb; };
    const Case cases[] = {
        {L"#FF09a3dc", true, 0xFF09A3DC},
        {L"#ff09A3DC", true, 0xFF09A3DC},
        {L"#80000000", true, 0x80000000},
        {L"#00FFFFFF", true, 0x00FFFFFF},
        {L"#09a3dc", true, 0xFF09A3DC},
        {L"  #FFbac0c5 ", true, 0xFFBAC0C5},
        {L"FFFF0000", true, 0xFFFF0000},
        {L"", false, 0},
        {L"#", false, 0},
        {L"#FFF", false, 0},
        {L"#GG000000", false, 0},
        {L"#FF09a3dc00", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0x12345678;
        EXPECT_EQ(ParseColor(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.argb : 0x12345678u) << c.text;
    }
}

// Missing trailing numbers are accepted as 0, as in "20,2". After a failure the rectangle is not
// compared.
TEST(ParseRect, ReadsFourNumbersWithTolerance) {
    struct Case { const wchar_t* text; bool ok; UiRect rc; };
    const Case cases[] = {
        {L"0,0,0,247", true, {0, 0, 0, 247}},
        {L"552,0,576,24", true, {552, 0, 576, 24}},
        {L" 10 , 10, 30 ,30 ", true, {10, 10, 30, 30}},
        {L"-3,-3,3,3", true, {-3, -3, 3, 3}},
        {L"20,2", true, {20, 2, 0, 0}},
        {L"", false, {}},
        {L"abc", false, {}},
    };
    for (const Case& c : cases) {
        UiRect rc{9, 9, 9, 9};
        EXPECT_EQ(ParseRect(c.text, rc), c.ok) << c.text;
        if (c.ok) { EXPECT_EQ(rc, c.rc) << c.text; }
    }
}

TEST(ParseSizeAndBool, CommonForms) {
    UiSize s;
    EXPECT_TRUE(ParseSize(L"600,400", s));
    EXPECT_EQ(s, (UiSize{600, 400}));
    EXPECT_TRUE(ParseSize(L"30, 30", s));
    EXPECT_EQ(s, (UiSize{30, 30}));
    EXPECT_FALSE(ParseSize(L"x", s));

    // Only "true", in any case, and "1" count as true.
    EXPECT_TRUE(ParseBool(L"true"));
    EXPECT_TRUE(ParseBool(L"TRUE"));
    EXPECT_TRUE(ParseBool(L"1"));
    EXPECT_FALSE(ParseBool(L"false"));
    EXPECT_FALSE(ParseBool(L""));
    EXPECT_FALSE(ParseBool(L"yes"));

    EXPECT_EQ(ParseInt(L"247"), 247);
    // The second argument is what empty text yields.
    EXPECT_EQ(ParseInt(L"", -1), -1);
}
