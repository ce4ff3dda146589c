// What the tools parse: the list file's JSON and their own command lines.
#include "AppList.h"
#include "EmuCommon.h"
#include "IconFile.h"
#include "Json.h"

#include <gtest/gtest.h>

namespace {

// Each case must make Parse return false and also leave a non-empty error message. The cases cover
// trailing commas, missing separators, a leading zero, incomplete numbers and literals, an
// unterminated string, an unknown escape, lone surrogate escapes, raw non-ASCII byte sequences and
// a tab inside strings, two top-level values, empty input and a deeply nested array.
TEST(ListJson, RefusesWhatIsNotJson) {
    const char* const cases[] = {
        "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\": 1,}", "[01]", "[1.]", "[.5]", "[-]", "[1e]", "[tru]", "[\"a]",
        "[\"\\x\"]", "[\"\\ud800\"]", "[\"\\udc00\"]", "[\"\xC0\xAF\"]", "[\"\xED\xA0\x80\"]", "[\"a\tb\"]",
        "[] []", "", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
        "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
    };
    for (const char* text : cases) {
        emujson::Value v;
        std::string error;
        EXPECT_FALSE(emujson::Parse(text, v, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ListJson, ReadsEscapesAndWritesThemBackValid) {
    emujson::Value v;
    std::string error;
    ASSERT_TRUE(emujson::Parse("\xEF\xBB\xBF [ {\"n\": \"q\\\"b\\\\s\\/\\u00e9\\ud83d\\ude00\\u0001\", \"x\": -1.5E+3} ] ",
                               v, error))
        << error;
    const emujson::Value* n = v.items.at(0).Find("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->text, "q\"b\\s/\xC3\xA9\xF0\x9F\x98\x80\x01");
    std::string written = emujson::WriteList(v);
    EXPECT_EQ(written, "[\n  {\"n\": \"q\\\"b\\\\s/\xC3\xA9\xF0\x9F\x98\x80\\u0001\", \"x\": -1.5E+3}\n]\n");
    emujson::Value again;
    ASSERT_TRUE(emujson::Parse(written, again, error)) << error;
    EXPECT_EQ(emujson::WriteInline(again), emujson::WriteInline(v));
}

// The prior lists are: empty, whitespace only, an empty array, and two entries with the same
// package. After each upsert, the first place the full package, appstore, activity sequence
// appears must be the last place the package key appears. The name holds a quote, a backslash and
// non-ASCII bytes, and FindAppName must return it unchanged. A top-level object in place of a list
// is refused.
TEST(ListJson, UpsertKeepsTheSearchedTextWhateverTheNames) {
    applist::AppEntry e;
    e.package = "org.sample.x";
    e.activity = "org.sample.x.Main";
    e.name = "say \"hi\" \\ \xE4\xBD\xA0";
    std::string out, error;
    for (const char* before : {"", " \r\n", "[]", "[{\"package\": \"org.sample.x\"}, {\"package\": \"org.sample.x\"}]"}) {
        ASSERT_TRUE(applist::UpsertApp(before, e, out, error)) << before;
        EXPECT_EQ(out.find("\"package\": \"org.sample.x\", \"appstore\": \"no\", \"activity\": \"org.sample.x.Main\""),
                  out.rfind("\"package\": \"org.sample.x\"")) << out;
        EXPECT_EQ(applist::FindAppName(out, "org.sample.x"), e.name);
    }
    EXPECT_FALSE(applist::UpsertApp("{\"package\": \"org.sample.x\"}", e, out, error)) << "not a list";
}

// CommandArgs drops the program name when there is one and splits the rest. Blanks before the
// first token mean there is no program name, as in the first two cases. Backslashes before a quote
// are halved, and an escaped quote is literal. A doubled quote inside quotes gives one quote.
// Backslashes not before a quote stay as written, and "" gives an empty argument.
TEST(CommandLine, ArgumentsWithOrWithoutTheProgramName) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> args;
    } cases[] = {
        {L" \"C:\\My Games\\a.apk\"", {L"C:\\My Games\\a.apk"}},
        {L"\t\"C:\\a.apk\"", {L"C:\\a.apk"}},
        {L"\"C:\\Program Files\\HD-ApkHandler.exe\" \"C:\\a b.apk\"", {L"C:\\a b.apk"}},
        {L"HD-RunApp.exe -p org.sample.x  -a Main -v Android", {L"-p", L"org.sample.x", L"-a", L"Main", L"-v", L"Android"}},
        {L"prog.exe", {}},
        {L" ", {}},
        {L"", {}},
        {L"x \"C:\\dir\\\\\" next", {L"C:\\dir\\", L"next"}},
        {L"x a\\\"b \"c\"\"d\" e\\\\f", {L"a\"b", L"c\"d", L"e\\\\f"}},
        {L"x \"\" end", {L"", L"end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(standin::CommandArgs(c.line), c.args) << standin::Narrow(c.line);
}

// IconFileName joins the package, a dot, the activity and .ico, so a leading-dot activity gives
// two dots in a row. The refusals here cover an empty part and parts holding a slash, a backslash,
// a drive colon, a tab or an asterisk.
TEST(IconFile, NameStaysAPlainNameInTheIconFolder) {
    struct Case {
        const wchar_t* package;
        const wchar_t* activity;
        const wchar_t* name;  // empty: refused
    } cases[] = {
        {L"org.sample.x", L"org.sample.x.Main", L"org.sample.x.org.sample.x.Main.ico"},
        {L"org.sample.x", L".Main", L"org.sample.x..Main.ico"},
        {L"org.sample/x", L"org.sample.x.Main", L""},
        {L"..\\..\\x", L"Main", L""},
        {L"org.sample.x", L"..\\..\\Main", L""},
        {L"C:x", L"Main", L""},
        {L"org.x", L"Main\tGame", L""},
        {L"org.x", L"Ma*n", L""},
        {L"", L"Main", L""},
        {L"org.x", L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iconfile::IconFileName(c.package, c.activity), c.name) << standin::Narrow(c.package);
}

}  // namespace
