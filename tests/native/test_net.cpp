/*
 * Exercises the networking helpers with table-driven GoogleTest cases: MD5 digests rendered as
 * lowercase hex wide strings, decoding of the server's reply bytes into wide text, parsing of the
 * tagged "success#tag:value" answer, deriving a local file name from a URL, and escaping text into
 * an ASCII URL. The reply tests chain two steps, decoding and then ParseAppInfoReply, so each
 * parse case starts from raw bytes as they arrive. Every case streams a label or its input into
 * the failure message so a failing row can be identified.
 */
#include "net/MD5Checksum.h"
#include "net/ReplyText.h"
#include "net/SafeFileName.h"
#include "net/TaggedReply.h"
#include "net/UrlEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passes the size explicitly, so bytes after an embedded zero still reach the decoder and the
// decoder's own rule for zero bytes is what gets tested.
std::wstring Decode(const std::string& bytes) { return DecodeReplyText(bytes.data(), bytes.size()); }

}  // namespace

TEST(MD5, ReproducesTheRfc1321Suite) {
    // The expected digest is a lowercase hex wide string compared as is, so DigestBytes must emit
    // lowercase.
    struct Case { std::string text; const wchar_t* digest; };
    const Case cases[] = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", L"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         L"d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         L"57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(DigestBytes(c.text), c.digest) << c.text;
}

// Checks that feeding Update in chunks of any size gives the same digest as a single call over the
// whole text.
TEST(MD5, PiecesAcrossBlockBoundariesGiveTheWholeDigest) {
    // 55, 56 and 64 bytes sit on the padding edges; a long text spans many blocks.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 1000u, 5000u}) {
        std::string text;
        // Repeats a..z so every length gets non-uniform but reproducible content; for example
        // index 27 gives 'b'.
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        const std::wstring whole = DigestBytes(text);
        // Chunk sizes below, equal to and above 64, so chunk edges fall inside, on and across
        // block boundaries.
        for (std::size_t piece : {1u, 7u, 63u, 64u, 100u}) {
            // A new object per chunk size, so each digest covers exactly one pass over the text.
            CMD5Checksum md5;
            for (std::size_t at = 0; at < text.size(); at += piece) {
                // The last chunk is cut to what remains: length 65 in chunks of 64 gives 64 and
                // then 1.
                std::size_t n = std::min(piece, text.size() - at);
                // Update takes unsigned bytes and a 32-bit count, hence both casts.
                md5.Update(reinterpret_cast<const unsigned char*>(text.data() + at), static_cast<uint32_t>(n));
            }
            EXPECT_EQ(md5.Final(), whole) << "length " << length << ", pieces of " << piece;
        }
    }
    // One million bytes forces many block transforms through a single Update call.
    EXPECT_EQ(DigestBytes(std::string(1000000, 'a')), L"7707d6ae4e027c70eea2a935c2296f21");
    // The sign of the demo application, as the server computes it.
    EXPECT_EQ(DigestBytes("12345482916").size(), 32u);
}

// The decoder is lenient: it does not validate lead or continuation bytes, and it stops at the
// first zero byte, four-byte lead or stray continuation byte.
TEST(ReplyText, DecodesTheServersUtf8) {
    struct Case { const char* what; std::string bytes; std::wstring text; };
    // Worked case: "\xC3\x29" keeps the low 5 bits of 0xC3 (3) shifted by 6 to 0xC0, then adds
    // 0x29 & 0x3F = 0x29, giving 0xE9; the cut-short "\xE5\xA4" gives 5 << 12 | 0x24 << 6 =
    // 0x5900, with the missing byte counted as zero.
    const Case cases[] = {
        {"ascii", "abc", L"abc"},
        {"two-byte", "\xC3\xA9", L"\u00E9"},
        {"three-byte", "\xE5\xA4\xA9\xE5\xA4\xA9", L"\u5929\u5929"},
        {"overlong form decodes as it comes", "\xC1\x81z", L"Az"},
        {"continuation bytes are not checked", "\xC3\x29", L"\u00E9"},
        {"cut-short sequence takes zeros", "x\xE5\xA4", L"x\u5900"},
        {"four-byte sequence ends the text", "ok\xF0\x9F\x98\x80more", L"ok"},
        {"stray continuation byte first", "\x80" "abc", L""},
        {"stray continuation byte later", "ab\xBF" "cd", L"ab"},
        {"zero byte ends the text", std::string("abc\0def", 7), L"abc"},
        {"zero byte inside a sequence", std::string("a\xC3\0\xA9", 4), L"a\u00C0"},
        {"empty", "", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.text) << c.what;
}

TEST(TaggedReply, ParsesTheServersAnswer) {
    // ShortName is the name up to its first blank, or the whole name when it has none; "Game
    // Title\r\n" therefore gives "Game".
    struct Fields { std::wstring player, net, apk, ico, name, shortName; };
    struct Case { const char* what; std::string bytes; bool ok; Fields want; };
    const Fields typical{L"http://h/p.rar", L"http://h/n.rar", L"http://h/a.apk", L"http://h/i.png",
                         L"Game Title", L"Game"};
    const std::string body = "#player:http://h/p.rar#net:http://h/n.rar#apk:http://h/a.apk#ico:http://h/i.png"
                             "#name:Game Title";
    // Tags before the first "success" are ignored, a tag after it that appears twice fails the
    // parse, and a value runs to the next '#', keeping any trailing line break.
    const Case cases[] = {
        {"typical", "success" + body, true, typical},
        {"byte-order mark before success", "\xEF\xBB\xBFsuccess" + body, true, typical},
        {"html before success, its tags unseen",
         "<html>#name:Wrong#apk:x</html>\nsuccess" + body, true, typical},
        {"tags in another order",
         "success#name:Game Title#ico:http://h/i.png#apk:http://h/a.apk#net:http://h/n.rar#player:http://h/p.rar",
         true, typical},
        {"repeated tag: the reply is malformed", "success" + body + "#name:Other#apk:http://h/other.apk", false, {}},
        {"only the first success counts", "success#name:A success#apk:B", true,
         {L"", L"", L"B", L"", L"A success", L"A"}},
        {"trailing line break belongs to the value", "success#apk:A#name:Game Title\r\n", true,
         {L"", L"", L"A", L"", L"Game Title\r\n", L"Game"}},
        {"name without a blank", "success#name:\xE5\xA4\xA9\xE5\xA4\xA9", true,
         {L"", L"", L"", L"", L"\u5929\u5929", L"\u5929\u5929"}},
        {"chinese name with a blank", "success#name:\xE5\xA4\xA9 \xE5\xA4\xA9", true,
         {L"", L"", L"", L"", L"\u5929 \u5929", L"\u5929"}},
        {"missing tags stay empty", "success#apk:A", true, {L"", L"", L"A", L"", L"", L""}},
        {"four-byte sequence cuts the rest", "success#apk:A#name:Go\xF0\x9F\x98\x80#ico:I", true,
         {L"", L"", L"A", L"", L"Go", L"Go"}},
        {"stray continuation byte cuts the rest", "success#apk:A#name:x\x80y#ico:I", true,
         {L"", L"", L"A", L"", L"x", L"x"}},
        {"zero byte cuts the rest", std::string("success#apk:A\0#name:N", 21), true,
         {L"", L"", L"A", L"", L"", L""}},
        {"no success", "error: wrong sign", false, {}},
        {"success behind a zero byte", std::string("err\0success#apk:A", 17), false, {}},
        {"success case-sensitive", "SUCCESS#apk:A", false, {}},
        {"empty reply", "", false, {}},
    };
    for (const Case& c : cases) {
        AppInfoResponse info;
        // Sentinel that shows a failed parse leaves the output object unchanged.
        info.ApkUrl = L"untouched";
        // ASSERT ends the whole test on a wrong success flag, so the field checks below never run
        // against a result of the wrong kind.
        ASSERT_EQ(ParseAppInfoReply(Decode(c.bytes), info), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(info.ApkUrl, L"untouched") << c.what;
            continue;
        }
        EXPECT_EQ(info.PlayerUrl, c.want.player) << c.what;
        EXPECT_EQ(info.NetFxUrl, c.want.net) << c.what;
        EXPECT_EQ(info.ApkUrl, c.want.apk) << c.what;
        EXPECT_EQ(info.IconUrl, c.want.ico) << c.what;
        EXPECT_EQ(info.AppName, c.want.name) << c.what;
        EXPECT_EQ(info.ShortName, c.want.shortName) << c.what;
    }
}

// A value is the text after its tag up to the next '#' or the end; a present tag with nothing
// before the next '#' and an absent tag both give an empty string.
TEST(TaggedReply, ExtractRunsToTheNextHashOrTheEnd) {
    EXPECT_EQ(ExtractTaggedValue(L"#a:1#b:2", L"#a:"), L"1");
    EXPECT_EQ(ExtractTaggedValue(L"#a:1#b:2", L"#b:"), L"2");
    EXPECT_EQ(ExtractTaggedValue(L"#a:#b:2", L"#a:"), L"");
    EXPECT_EQ(ExtractTaggedValue(L"#a:1", L"#c:"), L"");
}

TEST(SafeFileName, KeepsTheIconInsideItsFolder) {
    struct Case { const wchar_t* url; const wchar_t* name; };
    const Case cases[] = {
        {L"http://h/icons/12345.png", L"12345.png"},
        {L"http://h:8080/a/b/c.png?v=2&x=/y", L"c.png_v=2&x=_y"},
        {L"http://h/i.png#frag", L"i.png"},
        {L"icon.png", L"icon.png"},                      // no slash: the whole text
        {L"http://h/icons/%E5%A4%A9.png", L"%E5%A4%A9.png"},
        {L"http://h/icons/my icon.png", L"my icon.png"},
        {L"http://h/icons/CONFIG.png", L"CONFIG.png"},   // only the exact device names are reserved
        {L"http://h/icons/", L""},
        {L"http://h", L""},                              // the host is no file name
        {L"http://h?x=a.png", L""},
        // The query is part of the name: two queries of one script never share a file.
        {L"http://h/get.php?id=1", L"get.php_id=1"},
        {L"http://h/get.php?id=2", L"get.php_id=2"},
        {L"http://h/get.php?f=a/b\\c:d*e.apk", L"get.php_f=a_b_c_d_e.apk"},
        {L"http://h/get.php?", L"get.php"},
        {L"http://h/CON?x", L""},                        // the segment alone is a device
        {L"http://h/a?CON", L"a_CON"},                   // a query never makes a device name
        {L"http://h/?id=1", L""},                        // no segment, no name
        {L"http://h/a?b.", L""},                         // trailing dot
        {L"http://h/a?b\x01" L"c", L"a_b_c"},
        {L"", L""},
        {L"http://h/icons/..", L""},
        {L"http://h/icons/.", L""},
        {L"http://h/icons/..\\..\\windows\\evil.dll", L""},
        {L"http://h/icons/C:evil.png", L""},
        {L"http://h/icons/a<b>.png", L""},
        {L"http://h/icons/a|b.png", L""},
        {L"http://h/icons/a\"b.png", L""},
        {L"http://h/icons/a*b.png", L""},
        {L"http://h/icons/a\tb.png", L""},
        {L"http://h/icons/con.png", L""},
        {L"http://h/icons/LPT1", L""},
        {L"http://h/icons/nul .txt", L""},
        {L"http://h/icons/name.", L""},
        {L"http://h/icons/name ", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeFileNameFromUrl(c.url), c.name) << c.url;
    // A 201-character segment is refused outright instead of being shortened.
    EXPECT_EQ(SafeFileNameFromUrl(L"http://h/" + std::wstring(201, L'x')), L"");
    // A signed link's long query is replaced by a digest; different queries stay apart.
    const std::wstring longA = SafeFileNameFromUrl(L"http://h/game.apk?sig=" + std::wstring(600, L'a'));
    const std::wstring longB = SafeFileNameFromUrl(L"http://h/game.apk?sig=" + std::wstring(600, L'b'));
    // "game.apk_" followed by exactly 16 characters from the digest.
    EXPECT_EQ(longA.size(), std::wstring(L"game.apk_").size() + 16);
    EXPECT_EQ(longA.compare(0, 9, L"game.apk_"), 0);
    EXPECT_NE(longA, longB);
}

// Non-ASCII characters become percent-escaped UTF-8 with upper-case digits, existing %XX escapes
// pass through unchanged, and reserved separators are left alone; characters that cannot appear in
// a URL are escaped.
TEST(UrlEscape, WireFormIsAsciiAndKeepsTheServersEscapes) {
    struct Case { const char* what; std::wstring text; std::wstring wire; };
    const Case cases[] = {
        {"plain path", L"/files/icons/a.png", L"/files/icons/a.png"},
        {"escapes kept as written", L"/i/%E5%9B%BE%e6%a0%87.png", L"/i/%E5%9B%BE%e6%a0%87.png"},
        {"escaped escape stays one", L"/a%2520b", L"/a%2520b"},
        {"lone percent left alone", L"/100%.png", L"/100%.png"},
        {"chinese as utf-8", L"/i/\u56FE\u6807.png", L"/i/%E5%9B%BE%E6%A0%87.png"},
        {"two-byte character", L"/caf\u00E9", L"/caf%C3%A9"},
        {"surrogate pair is one character", std::wstring(L"/e") + wchar_t(0xD83D) + wchar_t(0xDE00),
         L"/e%F0%9F%98%80"},
        {"lone surrogate", std::wstring(L"/x") + wchar_t(0xD83D) + L"y", L"/x%EF%BF%BDy"},
        {"space and quotes", L"/my icon \"1\".png", L"/my%20icon%20%221%22.png"},
        {"angle brackets, backtick, braces", L"/<a>`{b}", L"/%3Ca%3E%60%7Bb%7D"},
        {"controls and DEL", L"/a\tb\x7F", L"/a%09b%7F"},
        {"query separators untouched", L"?a=1&b=x/y?z", L"?a=1&b=x/y?z"},
        {"empty", L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(WireForm(c.text), c.wire) << c.what;
}

// The scheme, host and port are copied unchanged; escaping starts at the path, or at the query
// when there is no path.
TEST(UrlEscape, WireUrlEscapesFromThePathOn) {
    struct Case { std::wstring url; std::wstring wire; };
    const Case cases[] = {
        {L"http://h:18080/files/apk/\u9752\u86D9.apk", L"http://h:18080/files/apk/%E9%9D%92%E8%9B%99.apk"},
        {L"http://h/a%20b/c d.apk?n=\u9752", L"http://h/a%20b/c%20d.apk?n=%E9%9D%92"},
        {L"https://h?q=\u00E9", L"https://h?q=%C3%A9"},
        {L"http://h", L"http://h"},
    };
    for (const Case& c : cases) EXPECT_EQ(WireUrl(c.url), c.wire);
}

// Everything except letters, digits and -._~ is escaped, so & = + # ? / % inside a value cannot
// split it: "1&id=1001" becomes "1%26id%3D1001".
TEST(UrlEscape, QueryValueStaysOneValue) {
    struct Case { std::wstring value; std::wstring escaped; };
    const Case cases[] = {
        {L"12345", L"12345"},
        {L"1&id=1001", L"1%26id%3D1001"},
        {L"a b+c#d?e/f%g", L"a%20b%2Bc%23d%3Fe%2Ff%25g"},
        {L"-._~", L"-._~"},
        {L"\u5929", L"%E5%A4%A9"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeQueryValue(c.value), c.escaped);
}
