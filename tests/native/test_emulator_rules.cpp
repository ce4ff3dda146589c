// The registry template of the emulator package filled in byte for byte; the
// target folder's record and the rule that decides which folder is taken.
#include "emulator/FolderRules.h"
#include "emulator/InstallRules.h"

#include <gtest/gtest.h>

namespace {

// Lead bytes of the GBK code page (936).
bool GbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Builds template values with a fixed GUID, so the expected text can spell it out. For L"C:\\A\\B"
// the root becomes C:\\A\\B with every backslash doubled, and the data root is the same folder
// plus a fixed subfolder, doubled the same way.
TemplateValues ValuesFor(const std::wstring& programFolder, bool wow64) {
    auto narrow = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };  // ASCII paths only
    TemplateValues v;
    v.guid = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    v.rootPath = narrow(DoubleBackslashes(programFolder));
    v.dataRootPath = narrow(DoubleBackslashes(programFolder + L"\\BlueStacks"));
    v.wow64 = wow64;
    return v;
}

}  // namespace

// Every placeholder is replaced wherever it occurs, including the second root and GUID on the last
// line. Bytes outside the placeholders, CRLF endings included, must come through unchanged.
TEST(InstallTemplate, FillsEveryPlaceholderByteForByte) {
    const std::string full =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks]\r\n"
        "\"InstallDir\"=\"%BSROOTPATH%\\\\\"\r\n\"DataDir\"=\"%BSDATAROOTPATH%\\\\\"\r\n"
        "\"Id\"=\"%BSGUID%\"\r\n\"Memory\"=%BSMEMORY%\r\n\"W\"=dword:%BSWIDTH%\r\n\"H\"=dword:%BSHEIGHT%\r\n"
        "\"Again\"=\"%BSROOTPATH%;%BSGUID%\"\r\n";
    // The template's own trailing escaped backslashes stay after the inserted root. That is why
    // the root is passed without a trailing separator.
    const std::string body =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks]\r\n"
        "\"InstallDir\"=\"C:\\\\A\\\\B\\\\\"\r\n\"DataDir\"=\"C:\\\\A\\\\B\\\\BlueStacks\\\\\"\r\n"
        "\"Id\"=\"1B4E28BA-2FA1-11D2-883F-0016D3CCA427\"\r\n\"Memory\"=MEMORY\r\n"
        "\"W\"=dword:00000500\r\n\"H\"=dword:000002D0\r\n"
        "\"Again\"=\"C:\\\\A\\\\B;1B4E28BA-2FA1-11D2-883F-0016D3CCA427\"\r\n";
    // Only the memory value differs between the two runs. The lambda swaps the MEMORY marker in
    // the shared expected body for the value each case wants.
    auto expected = [&](const char* memory) {
        std::string s = body;
        s.replace(s.find("MEMORY"), 6, memory);
        return s;
    };
    // The wow64 flag alone selects the memory value: true gives dword:00000740, false gives
    // dword:00000332.
    EXPECT_EQ(FillInstallTemplate(full, ValuesFor(L"C:\\A\\B", true), GbkLead), expected("dword:00000740"));
    EXPECT_EQ(FillInstallTemplate(full, ValuesFor(L"C:\\A\\B", false), GbkLead), expected("dword:00000332"));
}

// With GbkLead as the lead-byte test, a byte from 0x81 to 0xFE is skipped together with the byte
// after it. So a '%' right after a lead byte is taken as that byte's second half, and no
// placeholder starts there.
TEST(InstallTemplate, SearchIsAwareOfDoubleByteCharacters) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"no placeholder: unchanged", "REGEDIT4\r\n\"A\"=\"100%\"\r\n\xD6\xD0\r\n",
         "REGEDIT4\r\n\"A\"=\"100%\"\r\n\xD6\xD0\r\n"},
        {"empty", "", ""},
        // The trail byte 0xD0 is also a lead value: the scan must not restart on it.
        {"double-byte character right before a placeholder", "\xD6\xD0%BSWIDTH%", "\xD6\xD0" "00000500"},
        {"two of them, then adjacent placeholders", "\xD6\xD0\xCE\xC4%BSWIDTH%%BSHEIGHT%",
         "\xD6\xD0\xCE\xC4" "00000500000002D0"},
        {"a lead byte takes the next byte as its second half", "\x81%BSWIDTH%", "\x81%BSWIDTH%"},
        {"lead byte as the last byte is kept", "%BSHEIGHT%\xD6", "000002D0\xD6"},
        {"unknown placeholder stays", "%BSOTHER% %BSGUID", "%BSOTHER% %BSGUID"},
    };
    // Each case uses the same folder with wow64 false, so only the width and height values appear
    // in the expected outputs.
    for (const Case& c : cases)
        EXPECT_EQ(FillInstallTemplate(c.in, ValuesFor(L"C:\\A\\B", false), GbkLead), c.out) << c.what;
}

TEST(InstallTemplate, FilledFileSitsBesideTheTemplate) {
    EXPECT_EQ(FilledTemplatePath(L"D:\\ProgramData\\BSplayer\\Engine\\Install.reg"),
              L"D:\\ProgramData\\BSplayer\\Engine\\Install_NEW.reg");
    // Each backslash is doubled, the trailing one included. Both the root and data root values are
    // built this way.
    EXPECT_EQ(DoubleBackslashes(L"C:\\A\\B\\"), L"C:\\\\A\\\\B\\\\");
}

// A verified package may write any key. An unverified one is accepted only when every key line,
// deletions included, names the emulator's own key in either registry view or below it, compared
// without regard to case. The size limit applies to both.
TEST(InstallTemplate, OnlyAVerifiedPackageMayWriteOtherKeysAndNoneOver1MB) {
    const std::string head = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks]\r\n\"Version\"=\"1\"\r\n";
    const struct Case {
        const char* what;
        std::string text;
        bool ownKeysOnly;
    } cases[] = {
        {"the emulator's keys in both views and below them",
         head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks\\Guests\\Android]\n"
                "[hkey_local_machine\\software\\wow6432node\\bluestacks]\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks_china_gmgr]\r\n"
                "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\BlueStacks_china_gmgr\\Old]\r\n",
         true},
        {"a Run value", head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
                               "\"x\"=\"C:\\\\x.exe\"\r\n", false},
        {"a service of another name",
         head + "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\OtherSvc]\r\n\"ImagePath\"=\"x\"\r\n", false},
        {"a key that only starts like the emulator's", head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacksX]\r\n", false},
        {"another root", head + "[HKEY_CURRENT_USER\\SOFTWARE\\BlueStacks]\r\n", false},
        {"a deletion elsewhere", head + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes]\r\n", false},
        {"a key line after blanks and a lone CR", head + "\"a\"=\"b\"\r  \t[HKEY_USERS\\.DEFAULT\\X]\r\n", false},
        {"a UTF-16 file", std::string("\xFF\xFE[\0H\0", 6), false},
    };
    // Each case runs twice, as unverified and as verified. A refusal must also fill in a reason.
    for (const Case& c : cases) {
        for (bool verified : {false, true}) {
            std::string why;
            // A verified package is always accepted within the size bound, so a case can only fail
            // when it is unverified and leaves the emulator's keys.
            const bool expected = verified || c.ownKeysOnly;
            EXPECT_EQ(TemplateAcceptable(int64_t(c.text.size()), c.text, verified, &why), expected)
                << c.what << (verified ? " (verified)" : " (not verified)") << ": " << why;
            if (!expected) {
                EXPECT_NE(why, "") << c.what;
            }
        }
    }
    // The size bound holds for every package.
    const std::string own = head;
    // The size is passed apart from the text. Here a small text with a declared size of exactly
    // kMaxTemplateBytes passes and one byte more fails, whether the package is verified or not, so
    // the bound is inclusive and is checked on the size argument.
    for (bool verified : {false, true}) {
        EXPECT_TRUE(TemplateAcceptable(kMaxTemplateBytes, own, verified, nullptr));
        EXPECT_FALSE(TemplateAcceptable(kMaxTemplateBytes + 1, own, verified, nullptr));
    }
}

// The record the setup leaves in the emulator's target folder: read back only
// whole and only with paths that stay in the folder.
TEST(UnpackedRecord, ReadsBackOnlyWholeAndInsideItsFolder) {
    // A valid hash here is 64 lower-case hex characters. The refused cases below show that upper
    // case and shorter lengths are rejected.
    const std::string hash(64, 'a');
    UnpackedRecord written;
    written.packageSha256 = hash;
    // The non-ASCII file name checks that wide paths survive being written as text and parsed
    // back.
    written.files = {L"Engine\\HD-RunApp.exe", L"Engine\\BlueStacks\\UserData\\Gadget\\apps.json", L"Engine\\青蛙.txt"};
    const std::string text = UnpackedRecordText(written);
    UnpackedRecord read;
    ASSERT_TRUE(ParseUnpackedRecord(text, read));
    EXPECT_EQ(read.packageSha256, hash);
    EXPECT_EQ(read.files, written.files);

    // Lines accepted are "sha256 <hash>", "file <relative path>" and a final "end". A cut-off
    // text, another kind of line, a path leaving the folder, an absolute path or anything after
    // "end" makes the whole parse fail.
    struct Case {
        const char* what;
        std::string text;
    } const refused[] = {
        {"cut before its end line", text.substr(0, text.size() - 4)},
        {"cut inside a line", text.substr(0, text.size() - 8)},
        {"empty", ""},
        {"no hash", "file a.exe\nend\n"},
        {"a short hash", "sha256 abc\nend\n"},
        {"an upper-case hash", "sha256 " + std::string(64, 'A') + "\nend\n"},
        {"a path out of the folder", "sha256 " + hash + "\nfile Engine\\..\\..\\x.exe\nend\n"},
        {"an absolute path", "sha256 " + hash + "\nfile C:\\x.exe\nend\n"},
        {"a line of another kind", "sha256 " + hash + "\nfolder Engine\nend\n"},
        {"lines after the end", text + "file b.exe\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseUnpackedRecord(c.text, read));
    }
}

TEST(TargetFolderRule, WhatIsFoundDecidesWhetherTheFolderIsTaken) {
    struct Case {
        const char* what;
        TargetFacts facts;
        TargetFinding finding;
    };
    // The base facts describe an existing folder with every other flag false. The with lambda
    // applies one change on top, so each case names only what differs.
    auto folder = [] {
        TargetFacts f;
        f.exists = f.isFolder = true;
        return f;
    };
    auto with = [&](auto change) {
        TargetFacts f = folder();
        change(f);
        return f;
    };
    // The cases fix the order of the rules. Absence gives Missing. A non-folder gives Taken, and
    // an empty folder gives Empty. A mark means InUse when it is held and Unfinished otherwise,
    // even with a record and registration. A complete own record gives Orphaned when unregistered
    // and Taken when registered. An incomplete registered record gives Incomplete. A folder
    // without a record is Taken either way.
    const Case cases[] = {
        {"nothing there", TargetFacts{}, TargetFinding::Missing},
        {"a plain file", with([](TargetFacts& f) { f.isFolder = false; }), TargetFinding::Taken},
        {"an empty folder", with([](TargetFacts& f) { f.empty = true; }), TargetFinding::Empty},
        {"marked by a stopped run", with([](TargetFacts& f) { f.marked = true; }), TargetFinding::Unfinished},
        {"marked, its record and registration too", with([](TargetFacts& f) { f.marked = f.recorded = f.registered = true; }),
         TargetFinding::Unfinished},
        {"marked by a live run", with([](TargetFacts& f) { f.marked = f.markHeld = true; }), TargetFinding::InUse},
        {"ours, registered nowhere (a power cut after the commit)",
         with([](TargetFacts& f) { f.recorded = f.complete = true; }), TargetFinding::Orphaned},
        {"ours and registered", with([](TargetFacts& f) { f.recorded = f.complete = f.registered = true; }),
         TargetFinding::Taken},
        {"ours and registered, files missing (the files' writes lost)",
         with([](TargetFacts& f) { f.recorded = f.registered = true; }), TargetFinding::Incomplete},
        {"someone else's, registered nowhere", folder(), TargetFinding::Taken},
        {"someone else's, registered", with([](TargetFacts& f) { f.registered = true; }), TargetFinding::Taken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JudgeTarget(c.facts), c.finding);
    }
}

// A path counts as within the folder when it is the folder itself or lies below it. A sibling
// whose name only extends the folder's, such as BSplayer2, does not count, and neither does the
// parent.
TEST(TargetFolderRule, ARegistrationPointsIntoAFolderOnlyBelowIt) {
    const std::wstring folder = L"C:\\ProgramData\\BSplayer";
    EXPECT_TRUE(PathWithin(folder, L"C:\\ProgramData\\BSplayer\\Engine\\"));
    // A trailing separator on either side is ignored, '/' matches '\\', and case does not matter.
    EXPECT_TRUE(PathWithin(folder + L"\\", L"c:/programdata/bsplayer"));
    EXPECT_FALSE(PathWithin(folder, L"C:\\ProgramData\\BSplayer2\\Engine\\"));
    EXPECT_FALSE(PathWithin(folder, L"C:\\ProgramData\\"));
    // An empty folder contains nothing, not even a drive root.
    EXPECT_FALSE(PathWithin(L"", L"C:\\"));
}
