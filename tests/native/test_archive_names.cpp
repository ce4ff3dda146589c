// Which archive entries the extractor writes itself, where, and with what
// attributes: it must agree with what the library would do on Windows.
#include "archive/EntryName.h"

#include <gtest/gtest.h>

// IsPlainEntryPath accepts only a name the library would write unchanged. It refuses an empty name
// or component, a "." component, and a component ending in a dot or blank. It refuses a device
// name as a whole component or before an extension (aux, AUX.txt, nul.tar.gz, com1), and a slash,
// wildcard, redirect, pipe, quote, colon or tab. Words that merely begin like a device name, such
// as console.txt, auxiliary or com.txt, pass.
TEST(PlainEntryPath, OnlyNamesTheLibraryWouldNotCorrect) {
    const struct { const wchar_t* name; bool plain; } cases[] = {
        {L"a.txt", true},           {L"Bin\\HD-RunApp.exe", true},  {L"a b\\c.d.e", true},
        {L".hidden", true},         {L"a..b", true},                {L"console.txt", true},
        {L"com.txt", true},         {L"lpt\\x", true},              {L"auxiliary", true},
        {L"", false},               {L"a\\\\b", false},             {L"a\\", false},
        {L".\\a", false},           {L"a\\.\\b", false},            {L"dir.\\a", false},
        {L"a.", false},             {L"a ", false},                 {L"dir \\a", false},
        {L"aux", false},            {L"AUX.txt", false},            {L"Con", false},
        {L"nul.tar.gz", false},     {L"sub\\prn", false},           {L"com1", false},
        {L"LPT9.log", false},       {L"a/b", false},                {L"what?.txt", false},
        {L"a*", false},             {L"a<b", false},                {L"a>b", false},
        {L"a|b", false},            {L"a\"b", false},               {L"a:b", false},
        {L"tab\there", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainEntryPath(c.name), c.plain) << testing::PrintToString(std::wstring(c.name));
}

// EntryDestination adds a backslash unless the folder already ends in one. So a trailing slash
// still gets one, "C:" becomes "C:\", and an empty folder leaves the entry name alone.
TEST(EntryDestination, JoinsAsTheLibraryDoes) {
    const struct { const wchar_t* folder; const wchar_t* expected; } cases[] = {
        {L"C:\\x", L"C:\\x\\a\\b.txt"},
        {L"C:\\x\\", L"C:\\x\\a\\b.txt"},
        {L"C:\\x/", L"C:\\x/\\a\\b.txt"},  // the library adds a backslash after a slash too
        {L"C:", L"C:\\a\\b.txt"},
        {L"", L"a\\b.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntryDestination(c.folder, L"a\\b.txt"), c.expected) << testing::PrintToString(std::wstring(c.folder));
}

// When the first argument is true, the stored attributes come back unchanged, zero included.
// Otherwise only the kind survives: 0x20, the Windows archive attribute, for a file, and 0x10, the
// directory attribute, when the second argument is true. The stored value is ignored in that case.
TEST(ExtractedAttributes, StoredOnWindowsOnlyTheKindElsewhere) {
    EXPECT_EQ(ExtractedAttributes(true, false, 0x27u), 0x27u);
    EXPECT_EQ(ExtractedAttributes(true, false, 0u), 0u);
    EXPECT_EQ(ExtractedAttributes(true, true, 0x13u), 0x13u);
    EXPECT_EQ(ExtractedAttributes(false, false, 0x81EDu), 0x20u);  // a Unix mode, rwxr-xr-x
    EXPECT_EQ(ExtractedAttributes(false, false, 0u), 0x20u);
    EXPECT_EQ(ExtractedAttributes(false, true, 0x41EDu), 0x10u);
}

// Components are split at backslash and slash alike. 255 characters pass and 256 are too many,
// wherever the component sits.
TEST(EntryNameRule, NoComponentLongerThanAWindowsName) {
    const std::wstring n255(255, L'n'), n256(256, L'n');
    const struct { std::wstring name; bool overlong; } cases[] = {
        {n255, false}, {n256, true}, {L"a\\" + n255 + L"\\b", false}, {L"a\\" + n256, true},
        {n255 + L"/" + n255, false}, {n255 + L"x/a", true},
    };
    for (const auto& c : cases) EXPECT_EQ(HasOverlongComponent(c.name), c.overlong) << c.name.size();
}

// Only a tail ending in one of the two complete end blocks counts. The same bytes minus their last
// byte, data without an end block, or a tail shorter than a block do not.
TEST(ArchiveEnd, OnlyAWholeArchiveEndsWithItsEndBlock) {
    const std::string rar5("\x1D\x77\x56\x51\x03\x05\x04\x00", 8), rar4("\xC4\x3D\x7B\x00\x40\x07\x00", 7);
    const struct { const char* what; std::string tail; bool whole; } cases[] = {
        {"RAR 5", "data" + rar5, true},
        {"RAR 4", "data" + rar4, true},
        {"RAR 5 cut by a byte", "xdata" + rar5.substr(0, 7), false},
        {"RAR 4 cut by a byte", "xdata" + rar4.substr(0, 6), false},
        {"cut between entries", "entry data", false},
        {"too short", rar4.substr(1), false},
    };
    for (const auto& c : cases) EXPECT_EQ(EndsWithEndOfArchive(c.tail), c.whole) << c.what;
}
