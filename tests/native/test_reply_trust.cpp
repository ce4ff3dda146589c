/*
 * Tests the checks layered on top of reply parsing: sha256 tags stored in their own fields, a
 * HashRule that makes package hashes mandatory, rejection of a tag given twice, and splitting off
 * a trailing "#sig:" field. It also checks how the signed message and freshness query are built
 * from the id, key and nonce. Failures report a text naming the offending tag through the optional
 * problem pointer, and a failed parse leaves the output object untouched.
 */
#include "net/ReplyText.h"
#include "net/SignedReply.h"
#include "net/TaggedReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 64 lowercase hex digits, the only accepted length for a hash value.
const std::string kH1 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::wstring kW1(kH1.begin(), kH1.end());
const std::string kUpper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
// Upper-case hash digits are accepted and stored in lower case.
const std::wstring kUpperAsLower = L"abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";

// Decodes the bytes as the real path does before parsing; by default hashes are optional and no
// problem text is collected.
bool Parse(const std::string& bytes, AppInfoResponse& info, std::wstring* problem = nullptr,
           HashRule rule = HashRule::Optional) {
    return ParseAppInfoReply(DecodeReplyText(bytes.data(), bytes.size()), info, problem, rule);
}

// Widens byte by byte, which is enough for the ASCII tag names used here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

TEST(ReplyHashes, EachTagLandsInItsOwnFieldAndNeverInTheUrls) {
    // Hash and address tags are mixed in any order, and the tool hash is followed by "\r\n", which
    // must not make it malformed.
    const std::string reply = "success#player:P#player_sha256:" + kH1 + "#net_sha256:" + kUpper + "#net:N" +
                              "#apk_sha256:" + kH1 + "#apk:A#ico:I#ico_sha256:" + kH1 + "#engine_sha256:" + kH1 +
                              "#tool_sha256:" + kH1 + "\r\n#name:G";
    AppInfoResponse info;
    ASSERT_TRUE(Parse(reply, info));
    EXPECT_EQ(info.PlayerUrl, L"P");
    EXPECT_EQ(info.NetFxUrl, L"N");
    EXPECT_EQ(info.ApkUrl, L"A");
    EXPECT_EQ(info.IconUrl, L"I");
    EXPECT_EQ(info.PlayerSha256, kW1);
    EXPECT_EQ(info.NetFxSha256, kUpperAsLower);
    EXPECT_EQ(info.ApkSha256, kW1);
    EXPECT_EQ(info.IconSha256, kW1);
    EXPECT_EQ(info.EngineSha256, kW1);
    EXPECT_EQ(info.ToolSha256, kW1);
}

// Only trailing blanks and line breaks are tolerated after the 64 digits; any other deviation
// rejects the whole reply and names the tag.
TEST(ReplyHashes, ABadHashMakesTheWholeReplyUnusable) {
    struct Case { const char* what; std::string value; bool ok; };
    const Case cases[] = {
        {"64 digits", kH1, true},
        {"blanks and line breaks after", kH1 + " \t\r\n", true},
        {"63 digits", kH1.substr(1), false},
        {"65 digits", kH1 + "0", false},
        {"a letter beyond f", "g" + kH1.substr(1), false},
        {"text after the digits", kH1 + " x", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        AppInfoResponse info;
        std::wstring problem;
        EXPECT_EQ(Parse("success#apk:A#apk_sha256:" + c.value + "#name:G", info, &problem), c.ok) << c.what;
        EXPECT_EQ(problem, c.ok ? L"" : L"malformed tag #apk_sha256:") << c.what << ": the log names the tag";
    }
    // Under the optional rule, a reply without hash tags parses and leaves every hash field empty.
    AppInfoResponse none;
    ASSERT_TRUE(Parse("success#apk:A#name:G", none));
    EXPECT_TRUE(none.ApkSha256.empty() && none.PlayerSha256.empty() && none.ToolSha256.empty());
}

// With the required rule, the player, net, apk, engine and tool hashes must all be present, while
// the icon hash may be absent; every missing tag is listed in order, separated by ", ".
TEST(ReplyRules, AKeyedBuildNeedsTheHashOfEveryPackageButTheIcon) {
    const std::string tags[] = {"#player_sha256:", "#net_sha256:", "#apk_sha256:", "#engine_sha256:",
                                "#tool_sha256:"};
    // Builds a full reply that holds every hash except the one named in without; an empty argument
    // leaves none out.
    auto reply = [&](const std::string& without) {
        std::string r = "success#player:P#net:N#apk:A#ico:I#name:G";
        for (const std::string& tag : tags)
            if (tag != without) r += tag + kH1;
        return r;
    };
    struct Case { std::string what; std::string reply; HashRule rule; std::wstring problem; };
    std::vector<Case> cases = {
        {"every hash", reply(""), HashRule::Required, L""},
        {"no icon hash is fine", reply("") + "#ico_sha256:" + kH1, HashRule::Required, L""},
        {"unkeyed: no hash at all", "success#apk:A#name:G", HashRule::Optional, L""},
        {"two missing: both named", "success#apk:A#player_sha256:" + kH1 + "#net_sha256:" + kH1 + "#apk_sha256:" + kH1,
         HashRule::Required, L"missing tag #engine_sha256:, #tool_sha256:"},
        {"a malformed one is not a missing one", reply("#tool_sha256:") + "#tool_sha256:" + kH1.substr(1),
         HashRule::Required, L"malformed tag #tool_sha256:"},
    };
    // Adds one case per hash tag, so each of the five is shown to be required on its own.
    for (const std::string& tag : tags)
        cases.push_back({"without " + tag, reply(tag), HashRule::Required, L"missing tag " + Wide(tag)});
    for (const Case& c : cases) {
        AppInfoResponse info;
        info.ApkUrl = L"untouched";
        std::wstring problem;
        // The parse must succeed exactly when no problem text is expected.
        EXPECT_EQ(Parse(c.reply, info, &problem, c.rule), c.problem.empty()) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
        if (!c.problem.empty()) {
            EXPECT_EQ(info.ApkUrl, L"untouched") << c.what;
        }
    }
}

// A repeated tag after "success" fails with a message naming it; repeats before "success" are
// ignored like all text there.
TEST(ReplyRules, ATagGivenTwiceMakesTheReplyMalformed) {
    struct Case { const char* what; std::string reply; std::wstring problem; };
    const Case cases[] = {
        {"once each", "success#apk:A#ico:I#ico_sha256:" + kH1 + "#name:G", L""},
        {"a second package address", "success#apk:A#name:G#apk:http://evil/a.apk", L"tag #apk: given twice"},
        {"a second name", "success#name:G#apk:A#name:G", L"tag #name: given twice"},
        {"the same hash twice", "success#apk:A#engine_sha256:" + kH1 + "#engine_sha256:" + kH1,
         L"tag #engine_sha256: given twice"},
        {"twice before success does not count", "#apk:X#apk:Y success#apk:A", L""},
    };
    for (const Case& c : cases) {
        AppInfoResponse info;
        std::wstring problem;
        EXPECT_EQ(Parse(c.reply, info, &problem), c.problem.empty()) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }
}

// The signature must be the final field, exactly 128 hex digits in either case, followed by
// nothing but blanks and line breaks; signedPart is the reply up to, but not including, "#sig:".
TEST(ReplySignature, FindsTheSignatureOnlyAsTheLastField) {
    const std::string sig(128, 'a');
    const std::string body = "success#apk:A#name:G";
    struct Case { const char* what; std::string reply; SignatureForm form; };
    const Case cases[] = {
        {"signed", body + "#sig:" + sig, SignatureForm::Present},
        {"line breaks and blanks after", body + "#sig:" + sig + "\r\n \n", SignatureForm::Present},
        {"upper-case digits", body + "#sig:" + std::string(128, 'F'), SignatureForm::Present},
        {"none", body, SignatureForm::Absent},
        {"text after the signature", body + "#sig:" + sig + "#apk:B", SignatureForm::Malformed},
        {"a second signature", body + "#sig:" + sig + "#sig:" + sig, SignatureForm::Malformed},
        {"127 digits", body + "#sig:" + sig.substr(1), SignatureForm::Malformed},
        {"129 digits", body + "#sig:" + sig + "a", SignatureForm::Malformed},
        {"not hexadecimal", body + "#sig:" + "x" + sig.substr(1), SignatureForm::Malformed},
    };
    for (const Case& c : cases) {
        std::string signedPart = "untouched";
        // Receives the 64 bytes that the 128 hex digits encode.
        std::array<uint8_t, 64> raw{};
        EXPECT_EQ(SplitSignature(c.reply, &signedPart, &raw), c.form) << c.what;
        if (c.form == SignatureForm::Present) {
            EXPECT_EQ(signedPart, body) << c.what;
        }
    }
}

// The signed message is the id, key, nonce and reply text, each followed by '\n'; the reply part
// keeps the leading "<p>" and the line break before "#sig:".
TEST(ReplySignature, CoversTheIdKeyAndNonceThenTheReplyUpToTheTag) {
    std::string signedPart;
    std::array<uint8_t, 64> raw{};
    std::string sig;
    // Pairs one digit from each string per byte, so the first byte is '0','f' = 0x0f and the
    // second is '1','e' = 0x1e.
    for (int i = 0; i < 64; ++i) sig += "0123456789abcdef"[i % 16], sig += "fedcba9876543210"[i % 16];
    ASSERT_EQ(SplitSignature("<p>success#apk:A\n#sig:" + sig + "\n", &signedPart, &raw), SignatureForm::Present);
    EXPECT_EQ(SignedMessage("40001", "2", kH1, signedPart), "40001\n2\n" + kH1 + "\n<p>success#apk:A\n");
    EXPECT_EQ(FreshnessQuery(L"2", kW1), L"&key=2&nonce=" + kW1);
    EXPECT_EQ(raw[0], 0x0f);
    EXPECT_EQ(raw[1], 0x1e);
    // HexText writes lowercase hex, so it reproduces the lowercase signature text exactly.
    EXPECT_EQ(HexText(raw.data(), raw.size()), std::wstring(sig.begin(), sig.end()));
}
