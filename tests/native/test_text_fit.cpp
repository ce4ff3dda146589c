#include "UiLib/Utils/TextFit.h"

#include <gtest/gtest.h>

using namespace UiLib;

namespace {
// One unit per UTF-16 unit, so widths are lengths.
int Units(const std::wstring& text) { return static_cast<int>(text.size()); }

std::wstring Shorten(const std::wstring& text, int width) {
    return ShortenBetweenMarks(text, L'《', L'》', width, Units);
}
}  // namespace

TEST(ShortenBetweenMarks, KeepsWhatStandsOutsideTheMarks) {
    struct Case { const wchar_t* text; int width; const wchar_t* shown; };
    const Case cases[] = {
        {L"下载《星港》游戏", 8, L"下载《星港》游戏"},              // fits
        {L"下载《星港物语》游戏", 9, L"下载《星港…》游戏"},
        {L"下载《星港物语》游戏", 8, L"下载《星…》游戏"},
        {L"下载《星港物语》游戏", 7, L"下载《…》游戏"},               // an empty part fits exactly
        {L"下载《星港物语》游戏", 3, L"下载《…》游戏"},               // nothing fits: the marks still show
        {L"下载《a》b》游戏", 8, L"下载《a…》游戏"},                  // up to the last closing mark
        {L"没有书名号的很长的提示", 4, L"没有书名号的很长的提示"},    // nothing to shorten
        {L"下载》星港《游戏", 4, L"下载》星港《游戏"},
        {L"下载《》游戏", 2, L"下载《》游戏"},
        {L"下载《ab\xD83D\xDE00" L"cd》", 8, L"下载《ab…》"},      // a pair is not cut in two
        {L"下载《ab\xD83D\xDE00" L"cd》", 9, L"下载《ab\xD83D\xDE00…》"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shorten(c.text, c.width), c.shown) << c.width;
}

TEST(ShortenBetweenMarks, TenThousandCharacterNameKeepsAsMuchAsFits) {
    const std::wstring head = L"友情提示:正在下载《", tail = L"》游戏文件,请耐心等待...";
    const std::wstring text = head + std::wstring(10000, L'龙') + tail;
    const int width = 60;
    const std::wstring shown = Shorten(text, width);
    EXPECT_EQ(shown, head + std::wstring(width - Units(head) - Units(tail) - 1, L'龙') + L"…" + tail);
    EXPECT_EQ(Units(shown), width);
}
