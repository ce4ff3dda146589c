/*
 * Tests the launcher's command-line and naming helpers. These take the id from the running file's
 * name, read switches, split the hand-over forms and turn a handle's text into a number. They also
 * format log lines and name the kept log of an earlier run. Each helper is a plain function,
 * checked table by table against its inputs.
 */
#include "shell/AppId.h"
#include "shell/Handover.h"
#include "shell/Switches.h"
#include "log/SetupLog.h"

#include <gtest/gtest.h>

TEST(AppId, TakesTheTextAfterTheLastUnderscore) {
    struct Case { const wchar_t* path; const wchar_t* id; };
    const Case cases[] = {
        {L"C:\\Downloads\\setup_12345.exe", L"12345"},
        {L"C:\\Downloads\\setup.exe", L""},
        {L"C:\\Downloads\\a_b_77.exe", L"77"},
        {L"C:\\Downloads\\x_.exe", L""},
        {L"C:/Downloads/setup_42.exe", L"42"},          // forward slashes only
        {L"setup_9.exe", L"9"},                          // no folder at all
        {L"C:\\my_dir\\setup.exe", L""},                // underscores in folders do not count
        {L"C:\\Downloads\\setup_12345.EXE", L"12345"},
    };
    // The id is the text after the last underscore of the file name, up to its extension. The
    // extension matches in any case, and no underscore leaves the id empty.
    for (const Case& c : cases) EXPECT_EQ(AppIdFromModulePath(c.path), c.id) << c.path;
}

TEST(AppId, RenamedCopiesKeepTheirId) {
    struct Case { const wchar_t* name; const wchar_t* id; const wchar_t* dropped; };
    // Copy marks are stripped before the id is taken: "(N)" with at most one blank, "[N]" with
    // none, " - " and a word, chains of these, and a repeated ".exe". A near miss drops nothing,
    // and the id is then everything after the last underscore.
    const Case cases[] = {
        {L"setup_12345 (1).exe", L"12345", L" (1)"},     // browsers
        {L"setup_12345(2).exe", L"12345", L"(2)"},
        {L"setup_12345[3].exe", L"12345", L"[3]"},       // mail clients
        {L"setup_12345 (10).exe", L"12345", L" (10)"},
        {L"setup_12345 [3].exe", L"12345 [3]", L""},     // only "(N)" comes with a blank
        // Near misses keep the plain rule.
        {L"setup_12345 (1a).exe", L"12345 (1a)", L""},
        {L"setup_12345(1)(2).exe", L"12345(1)(2)", L""},
        {L"setup_12345 ().exe", L"12345 ()", L""},
        {L"setup_12345 (1].exe", L"12345 (1]", L""},
        {L"setup_12345  (1).exe", L"12345  (1)", L""},   // two blanks
        {L"setup_ab (1).exe", L"ab (1)", L""},            // not an id of digits
        {L"setup_(1).exe", L"(1)", L""},                  // nothing left of the id
        {L"setup (1).exe", L"", L""},                     // no id at all
        {L"setup_12345.exe", L"12345", L""},
        // Explorer's copies, in any language, and copies of copies.
        {L"setup_12345 - Copy.exe", L"12345", L" - Copy"},
        {L"setup_12345 - 副本.exe", L"12345", L" - 副本"},
        {L"setup_12345 - Kopie (2).exe", L"12345", L" - Kopie (2)"},
        {L"setup_12345 (1) (1).exe", L"12345", L" (1) (1)"},
        {L"setup_12345(1) (2).exe", L"12345", L"(1) (2)"},
        {L"setup_12345 (1) - Copy.exe", L"12345", L" (1) - Copy"},
        // An extension typed into a name whose own was hidden.
        {L"setup_12345.exe.exe", L"12345", L".exe"},
        {L"setup_12345.EXE.exe", L"12345", L".EXE"},
        {L"setup_12345.exe (1).exe", L"12345", L".exe (1)"},
        {L"setup_12345 (1).exe.exe", L"12345", L" (1).exe"},
        {L"setup_12345.exe[2].exe", L"12345", L".exe[2]"},
        // Near misses of those keep the plain rule.
        {L"setup_12345 -Copy.exe", L"12345 -Copy", L""},
        {L"setup_12345-Copy.exe", L"12345-Copy", L""},
        {L"setup_12345 (1)(2).exe", L"12345 (1)(2)", L""},
        {L"setup_12345.ex.exe", L"12345.ex", L""},
        {L"setup_12345.exe1.exe", L"12345.exe1", L""},
        {L"setup_12a - Copy.exe", L"12a - Copy", L""},
        {L"setup_ - Copy.exe", L" - Copy", L""},
        {L"setup_12345 - Copy_7.exe", L"7", L""},          // the last underscore still counts
    };
    for (const Case& c : cases) {
        // dropped starts as "unset". Every case expects a value here, so the function must also
        // write an empty string when it drops nothing.
        std::wstring dropped = L"unset";
        // A full folder path is prefixed to show that these names behave the same inside a path.
        EXPECT_EQ(AppIdFromModulePath(std::wstring(L"C:\\Users\\u\\Downloads\\") + c.name, &dropped), c.id)
            << c.name;
        EXPECT_EQ(dropped, c.dropped) << c.name;
    }
}

TEST(Switches, ParsedCaseInsensitiveInAnyOrder) {
    struct Case {
        const wchar_t* tail;
        bool unattended, help;
        const wchar_t* log;
        bool bad;
    };
    // A switch is "/", "-" or "--" before S, SILENT, ? or LOG=value. The value may be quoted, or
    // the whole switch may be quoted. Recognised switches stay set even when another token is bad,
    // so "/S /quiet" is unattended and also an error. "/S=1" and "-8" are errors and set nothing.
    const Case cases[] = {
        {L"/S", true, false, L"", false},
        {L"/s", true, false, L"", false},
        {L"  /S  ", true, false, L"", false},
        {L"/?", false, true, L"", false},
        {L"/LOG=C:\\logs\\a.log /S", true, false, L"C:\\logs\\a.log", false},
        {L"/s /log=C:\\a.log", true, false, L"C:\\a.log", false},
        {L"/Log=\"C:\\my logs\\a.log\" /S", true, false, L"C:\\my logs\\a.log", false},
        {L"\"/LOG=C:\\my logs\\a.log\"", false, false, L"C:\\my logs\\a.log", false},
        {L"/S /?", true, true, L"", false},
        // Unknown switches and malformed values.
        {L"/X", false, false, L"", true},
        {L"/S /quiet", true, false, L"", true},
        {L"/S=1", false, false, L"", true},
        {L"/SS", false, false, L"", true},
        {L"/LOG", false, false, L"", true},
        {L"/LOG=", false, false, L"", true},
        {L"/LOG=\"\"", false, false, L"", true},
        {L"/LOGS=a.log", false, false, L"", true},
        {L"/S extra", true, false, L"", true},
        {L"/", false, false, L"", true},
        // "-" and "--" for "/", and the long name of /S.
        {L"-S", true, false, L"", false},
        {L"--silent", true, false, L"", false},
        {L"/SILENT", true, false, L"", false},
        {L"--S -log=C:\\a.log", true, false, L"C:\\a.log", false},
        {L"-LOG=\"C:\\my logs\\a.log\" --?", false, true, L"C:\\my logs\\a.log", false},
        {L"-S /silent --LOG=a.log", true, false, L"a.log", false},
        {L"-", false, false, L"", true},
        {L"--", false, false, L"", true},
        {L"---S", false, false, L"", true},
        {L"//S", false, false, L"", true},
        {L"-SILENTLY", false, false, L"", true},
        {L"--quiet", false, false, L"", true},
        {L"-8", false, false, L"", true},     // no hand-over handle is negative
        {L"-S -LOG", true, false, L"", true},
    };
    for (const Case& c : cases) {
        Switches s = ParseSwitches(c.tail);
        EXPECT_EQ(s.unattended, c.unattended) << c.tail;
        EXPECT_EQ(s.help, c.help) << c.tail;
        EXPECT_EQ(s.logPath, c.log) << c.tail;
        // Any non-empty error text counts as a failed parse.
        EXPECT_EQ(!s.error.empty(), c.bad) << c.tail;
    }
    // The box names the switch that was wrong.
    EXPECT_NE(ParseSwitches(L"/S /quiet").error.find(L"/quiet"), std::wstring::npos);
    EXPECT_NE(ParseSwitches(L"-S --quiet").error.find(L"--quiet"), std::wstring::npos);
}

TEST(Switches, OnlyATailStartingWithASlashOrDashIsSwitches) {
    struct Case { const wchar_t* tail; bool switches; };
    const Case cases[] = {
        {L"/S", true}, {L"  /LOG=a.log", true}, {L"/?", true}, {L"-S", true}, {L"\t--silent", true},
        {L"-1", true},
        // The hand-over's forms all start with a decimal handle.
        {L"", false}, {L"123", false}, {L"123 /S", false}, {L"123 -S", false}, {L"+7", false},
        {L"300 \"C:\\a\\setup_1.exe\" \"C:\\t\\new.exe\"", false}, {L"abc", false},
    };
    // After leading blanks or a tab, a tail counts only if it starts with a slash or a dash. "-1"
    // counts even though it is a number, while "+7" does not.
    for (const Case& c : cases) EXPECT_EQ(IsSwitchTail(c.tail), c.switches) << c.tail;
}

TEST(Handover, HandleValueConvertsLikeTheRuntime) {
    struct Case { const wchar_t* text; intptr_t value; };
    const Case cases[] = {
        {L"1234", 1234}, {L"  56", 56}, {L"+7", 7}, {L"-8", -8}, {L"12abc", 12},
        {L"abc", 0}, {L"", 0}, {L"99999999999", 0x7fffffff},
    };
    // Leading blanks are skipped, an optional sign is read, and digits run until the first
    // non-digit. Text with no digits gives 0. A value past the range clamps to 0x7fffffff, the
    // largest 32-bit signed value.
    for (const Case& c : cases) EXPECT_EQ(ParseHandleValue(c.text), c.value) << c.text;
}

TEST(Handover, FormsByArgumentCount) {
    struct Case {
        int argc;
        const wchar_t* tail;
        HandoverForm form;
        intptr_t handle;
        const wchar_t* target;
        const wchar_t* source;
    };
    const Case cases[] = {
        {1, L"", HandoverForm::None, 0, L"", L""},
        {2, L"300", HandoverForm::Wait, 300, L"", L""},
        {2, L"notanumber", HandoverForm::Wait, 0, L"", L""},
        {3, L"300 whatever", HandoverForm::Wait, 300, L"", L""},
        {4, L"300 \"C:\\a b\\setup_1.exe\" \"C:\\t\\new.exe\"", HandoverForm::Replace, 300,
         L"C:\\a b\\setup_1.exe", L"C:\\t\\new.exe"},
        {5, L"1 2 3 4", HandoverForm::None, 0, L"", L""},
        // Malformed three-argument lines must not read past the text.
        {4, L"300 a b", HandoverForm::Replace, 300, L"", L""},
        {4, L"300 \"only-target\" x", HandoverForm::Replace, 300, L"only-target", L""},
        {4, L"300 \"t\" \"unterminated", HandoverForm::Replace, 300, L"t", L"unterminated"},
    };
    for (const Case& c : cases) {
        // The form depends on argc: 1 gives None, and 2 or 3 give Wait with the first word as the
        // handle, or 0 if it is no number. 4 gives Replace with two quoted paths, target first. 5
        // or more give None. Words that are not quoted leave the paths empty, and an unclosed
        // quote takes the rest of the text.
        HandoverRequest r = ParseHandover(c.argc, c.tail);
        EXPECT_EQ(r.form, c.form) << c.tail;
        EXPECT_EQ(r.handle, c.handle) << c.tail;
        EXPECT_EQ(r.target, c.target) << c.tail;
        EXPECT_EQ(r.source, c.source) << c.tail;
    }
}

TEST(SetupLog, OneUtf8LinePerEvent) {
    // The layout is "YYYY-MM-DD hh:mm:ss.mmm [tag] text" and a newline, with fields zero-padded,
    // so 42 milliseconds prints ".042". The text is written as UTF-8.
    EXPECT_EQ(FormatLogLine(2026, 12, 1, 9, 5, 7, 42, L"messagebox", L"caption=警告"),
              "2026-12-01 09:05:07.042 [messagebox] caption=\xE8\xAD\xA6\xE5\x91\x8A\n");
    // Embedded line breaks stay on one line; a character outside the BMP is one sequence.
    std::wstring text = L"a\nb";
    text += static_cast<wchar_t>(0xD83D);
    text += static_cast<wchar_t>(0xDE00);
    // The newline inside the text is written as backslash-n. The surrogate pair becomes a single
    // four-byte UTF-8 sequence, not two three-byte ones.
    EXPECT_EQ(FormatLogLine(2026, 1, 1, 0, 0, 0, 0, L"t", text),
              "2026-01-01 00:00:00.000 [t] a\\nb\xF0\x9F\x98\x80\n");
}

TEST(SetupLog, EveryLineSeparatorIsEscaped) {
    // A game name from the server that tries to start lines of its own.
    std::wstring name = L"G";
    // Each separator is followed by an x, so every escape can be told apart in the expected line.
    for (wchar_t c : {L'\r', L'\n', L'\v', L'\f', wchar_t(0x1C), wchar_t(0x1D), wchar_t(0x1E), wchar_t(0x85),
                      wchar_t(0x2028), wchar_t(0x2029), wchar_t(0)})
        (name += c) += L"x";
    name += L"\t完";
    const std::string line = FormatLogLine(2026, 1, 1, 0, 0, 0, 0, L"request", name);
    EXPECT_EQ(line, "2026-01-01 00:00:00.000 [request] G\\rx\\nx\\vx\\fx\\x1Cx\\x1Dx\\x1Ex\\u0085x\\u2028x"
                    "\\u2029x\\x00x\t\xE5\xAE\x8C\n");
    // Whatever reader splits it, it stays one line.
    EXPECT_EQ(line.find_first_of("\r\n\v\f\x1C\x1D\x1E"), line.size() - 1);
    // These are the UTF-8 forms of U+0085, U+2028 and U+2029. None of them may appear raw.
    EXPECT_EQ(line.find("\xC2\x85"), std::string::npos);
    EXPECT_EQ(line.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(line.find("\xE2\x80\xA9"), std::string::npos);
}

TEST(SetupLog, KeepsOneEarlierRunBesideTheLog) {
    struct Case { const wchar_t* path; const wchar_t* kept; };
    const Case cases[] = {
        {L"C:\\Temp\\setup_12345.log", L"C:\\Temp\\setup_12345.old.log"},
        {L"C:\\Temp\\setup_9693.log", L"C:\\Temp\\setup_9693.old.log"},
        {L"C:\\x.log\\setup", L"C:\\x.log\\setup.old"},  // ".log" in a folder name does not count
        {L"C:\\Temp\\.log", L"C:\\Temp\\.log.old"},
    };
    // ".old" goes before a ".log" that ends the file name, and is appended otherwise. A name that
    // is only ".log" also gets ".old" appended.
    for (const Case& c : cases) EXPECT_EQ(RotatedLogPath(c.path), c.kept) << c.path;
}
