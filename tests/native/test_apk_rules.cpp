// Platform-free rules of the APK handling: reading the packaging tool's
// output, the second-copy name, the launcher forms and the shortcut name.
#include "apk/Badging.h"
#include "apk/InstallRules.h"
#include "apk/ShortcutName.h"
#include "apk/ZipCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Utf8(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) {
        unsigned u = static_cast<unsigned>(c);
        if (u < 0x80) out += static_cast<char>(u);
        else out += "\\u" + std::to_string(u);
    }
    return out;
}

// What the tool prints for a small game (the lines the installer reads and a few around them).
const wchar_t kOutput[] =
    L"package: name='com.example.plainquest' versionCode='12' versionName='1.4.2' platformBuildVersionName=''\n"
    L"sdkVersion:'19'\n"
    L"targetSdkVersion:'30'\n"
    L"application-label:'Plain Quest'\n"
    L"application-label-de:'Schlichte Suche'\n"
    L"application-label-zh-CN:'朴素任务'\n"
    L"application-icon-160:'res/mipmap-mdpi-v4/ic_launcher.png'\n"
    L"application: label='Plain Quest' icon='res/mipmap-mdpi-v4/ic_launcher.png'\n"
    L"launchable-activity: name='com.example.plainquest.MainActivity'  label='Plain Quest' icon=''\n"
    L"main\n";

}  // namespace

TEST(Badging, ExtractQuotedValueTakesTheFirstValueAndUndoesTheToolsEscapes) {
    struct Case {
        const wchar_t* text;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"package: name='com.example.game' versionCode='12' versionName='1.2'", L"package: name='",
         L"com.example.game"},
        {L"package: name='com.example.game' versionCode='12' versionName='1.2'", L"versionCode='", L"12"},
        {L"package: name='com.example.game' versionCode='12' versionName='1.2'", L"versionName='", L"1.2"},
        {L"package: name='com.example.game'", L"sdkVersion:'", L""},                     // key missing
        {L"application-label:''\n", L"application-label:'", L""},                          // two quotes
        {L"application-label:'cut off", L"application-label:'", L""},                      // never closed
        {L"application-label:'cut off\nsdkVersion:'19'\n", L"application-label:'", L""},   // not on its line
        {L"application-label:'ends in \\", L"application-label:'", L""},                   // escape at the end
        // Apostrophes inside a value: escaped by some tools, printed as they are by others.
        {L"application-label:'Tom\\'s Farm'\n", L"application-label:'", L"Tom's Farm"},
        {L"application-label:'Tom's Farm'\n", L"application-label:'", L"Tom's Farm"},
        {L"application-label:'Rock \\'n\\' Roll \\\\ Backstage'\n", L"application-label:'",
         L"Rock 'n' Roll \\ Backstage"},
        {L"application-label:'Rock 'n' Roll \\\\ Backstage'\r\n", L"application-label:'",
         L"Rock 'n' Roll \\ Backstage"},
        {L"package: name='org.sample.rock' versionCode='7' versionName='1.0 'beta' \\\\ x' "
         L"platformBuildVersionName='10.0.0'\n",
         L"versionName='", L"1.0 'beta' \\ x"},
        {L"launchable-activity: name='org.sample.rock.Play'  label='It's on' icon=''\n",
         L"launchable-activity: name='", L"org.sample.rock.Play"},
        {L"application-label:'Game'  \n", L"application-label:'", L"Game"},              // blanks before the end
        {L"application-label:'C:\\\\'\n", L"application-label:'", L"C:\\"},               // backslash last
        {L"application-label:'Say \\\"go\\\"\\nthen play'\n", L"application-label:'", L"Say \"go\"\nthen play"},
        {L"application-label:'迷雾岛·传说'\n", L"application-label:'", L"迷雾岛·传说"},
        {L"application-label:'First'\napplication-label:'Second'\n", L"application-label:'", L"First"},
        // The plain label key does not match a localised label line before it.
        {L"application-label-zh_CN:'游戏'\napplication-label:'Game'\n", L"application-label:'", L"Game"},
        {L"", L"package: name='", L""},
    };
    // Text and key go through Utf8 so that a failing case names itself even with Chinese or
    // control characters in it.
    for (const Case& c : cases)
        EXPECT_EQ(ExtractQuotedValue(c.text, c.key), c.value) << Utf8(c.text) << " / " << Utf8(c.key);
}

// One record is filled twice. The second output shows that FillBadging empties each field the new
// output lacks instead of keeping the old value. SourceApk, which no output line feeds, is left
// alone.
TEST(Badging, FillsEveryFieldAndClearsWhatANewOutputLacks) {
    ApkBadgingRecord r;
    r.SourceApk = L"C:\\Temp\\plainquest.apk";
    FillBadging(kOutput, r);
    EXPECT_EQ(r.PackageName, L"com.example.plainquest");
    EXPECT_EQ(r.VersionCode, L"12");
    EXPECT_EQ(r.VersionName, L"1.4.2");
    EXPECT_EQ(r.SdkVersion, L"19");
    EXPECT_EQ(r.TargetSdkVersion, L"30");
    // Label comes from the plain application-label line, not from the localised de and zh-CN lines
    // around it.
    EXPECT_EQ(r.Label, L"Plain Quest");
    // LabelZhCN takes the zh-CN line here and the zh_CN spelling in the second output.
    EXPECT_EQ(r.LabelZhCN, L"朴素任务");
    EXPECT_EQ(r.LaunchableActivity, L"com.example.plainquest.MainActivity");
    EXPECT_EQ(r.Icon, L"res/mipmap-mdpi-v4/ic_launcher.png");
    EXPECT_EQ(r.SourceApk, L"C:\\Temp\\plainquest.apk") << "not the parser's to change";

    // A second APK without a launcher activity, from a tool that writes zh_CN.
    FillBadging(L"package: name='org.sample.widget' versionCode='3' versionName='0.3'\n"
                L"application-label:'Widget'\n"
                L"application-label-zh_CN:'小部件'\n",
                r);
    EXPECT_EQ(r.PackageName, L"org.sample.widget");
    EXPECT_EQ(r.Label, L"Widget");
    EXPECT_EQ(r.LabelZhCN, L"小部件");
    // The second output has no launchable-activity, sdkVersion or icon line, so each of these ends
    // up empty.
    EXPECT_EQ(r.LaunchableActivity, L"");
    EXPECT_EQ(r.SdkVersion, L"");
    EXPECT_EQ(r.Icon, L"");
}

// The package and activity become words of the launcher's command line and
// parts of file paths: only names Android allows get through, anything else
// leaves the field empty (the installation's parse failure).
TEST(Badging, PackageAndActivityThatAndroidWouldRefuseAreLeftEmpty) {
    struct Case {
        const wchar_t* package;
        const wchar_t* activity;
        bool packageKept;
        bool activityKept;
    };
    // For a package, the rows require at least two parts, each starting with an ASCII letter
    // followed by ASCII letters, digits or underscores. An activity may be a single identifier or
    // start with a dot, and its parts may start with a letter, an underscore or $. For both, an
    // empty part, a leading digit, blanks, quotes, tabs, format characters or non-ASCII letters
    // refuse the name.
    const Case cases[] = {
        {L"com.example.game", L"com.example.game.Main", true, true},
        {L"com.Example_2.game_x", L"com.example.game.Main$Inner", true, true},
        {L"a.b", L".Main", true, true},                 // relative to the package, as Android reads it
        {L"a.b", L".ui.Launch", true, true},
        {L"a.b", L"Main", true, true},                  // one identifier: also relative
        {L"a.b", L"_Main.$x9", true, true},
        {L"com.example.game", L"com.ph.pkgname.Main -p com.example.other -a com.x.Y", true, false},
        {L"com.example.game", L"com.x.Main\" \"-p", true, false},
        {L"com.example.game", L"com.x.Main\tx", true, false},
        {L"com.example.game", L"com..Main", true, false},
        {L"com.example.game", L"com.Main.", true, false},
        {L"com.example.game", L".", true, false},
        {L"com.example.game", L"..Main", true, false},
        {L"com.example.game", L"com.9lives.Main", true, false},
        {L"com.example.game", L"com.x.\x202E" L"niaM", true, false},
        {L"com.example.game", L"com.x.游戏", true, false},
        {L"game", L"game.Main", false, true},             // Android wants a "." in a package name
        {L"com/example/game", L"com.x.Main", false, true},
        {L"..\\..\\Windows.x", L"com.x.Main", false, true},
        {L"com.example.game -a x", L"com.x.Main", false, true},
        {L"com.example._game", L"com.x.Main", false, true},  // "_" may not start a part
        {L"com.example.9game", L"com.x.Main", false, true},
        {L".com.example", L"com.x.Main", false, true},
        {L"com.example.", L"com.x.Main", false, true},
        {L"com..example", L"com.x.Main", false, true},
        {L"com.exa$mple", L"com.x.Main", false, true},
        {L"com.例子.game", L"com.x.Main", false, true},
    };
    for (const Case& c : cases) {
        // Each row becomes a three-line output in the tool's layout, so package and activity pass
        // through the same FillBadging path as real output.
        const std::wstring output = std::wstring(L"package: name='") + c.package +
                                    L"' versionCode='1' versionName='1.0'\napplication-label:'Game'\n"
                                    L"launchable-activity: name='" + c.activity + L"'  label='' icon=''\n";
        ApkBadgingRecord r;
        // FillBadging returns a text naming what it refused. It is empty exactly when both names
        // were kept, and only the refused field is blanked.
        const std::wstring refused = FillBadging(output, r);
        const std::string what = Utf8(c.package) + " / " + Utf8(c.activity);
        EXPECT_EQ(r.PackageName, c.packageKept ? c.package : L"") << what;
        EXPECT_EQ(r.LaunchableActivity, c.activityKept ? c.activity : L"") << what;
        EXPECT_EQ(refused.empty(), c.packageKept && c.activityKept) << what << ": " << Utf8(refused);
        // The label is still read when a name is refused, so a refusal does not stop the rest of
        // the parse.
        EXPECT_EQ(r.Label, L"Game") << what;
    }
}

// SecondDownloadName puts "(1)" before the last dot of the part after the last backslash, or at
// the end when that part has no dot. A name that only begins with a dot, as ".apk", counts as
// having no extension. An empty path gives just "(1)".
TEST(InstallRules, SecondCopyNameGoesBeforeTheExtension) {
    struct Case {
        const wchar_t* path;
        const wchar_t* second;
    };
    const Case cases[] = {
        {L"C:\\Temp\\game.apk", L"C:\\Temp\\game(1).apk"},
        {L"C:\\Temp\\my game.v2.apk", L"C:\\Temp\\my game.v2(1).apk"},
        {L"C:\\Temp\\get.php_id=7", L"C:\\Temp\\get(1).php_id=7"},
        {L"C:\\Temp.d\\game", L"C:\\Temp.d\\game(1)"},     // the dot of a folder is no extension
        {L"C:\\Temp\\.apk", L"C:\\Temp\\.apk(1)"},
        {L"game.apk", L"game(1).apk"},
        {L"", L"(1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(SecondDownloadName(c.path), c.second) << Utf8(c.path);
}

// Arguments starting with "-p " or "-a " give the current form. In the cases shown, everything
// else gives the old one, the empty string included.
TEST(InstallRules, LauncherFormFollowsTheEmulatorsShortcut) {
    struct Case {
        const wchar_t* args;
        LauncherForm form;
    };
    const Case cases[] = {
        {L"-p com.example.game -a com.example.Main -v Android", LauncherForm::Current},
        {L"Android com.example.game com.example.Main", LauncherForm::Old},
        {L"-a com.example.Main", LauncherForm::Current},
        {L"-pcom.example.game", LauncherForm::Old},  // the switch needs its blank
        {L"", LauncherForm::Old},
    };
    for (const Case& c : cases) EXPECT_EQ(LauncherFormOf(c.args), c.form) << Utf8(c.args);

    // RunArgumentsFor writes the chosen form back: switches ending in "-v Android" for the current
    // form, and three bare words led by Android for the old one.
    EXPECT_EQ(RunArgumentsFor(LauncherForm::Current, L"com.example.game", L"com.example.Main"),
              L"-p com.example.game -a com.example.Main -v Android");
    EXPECT_EQ(RunArgumentsFor(LauncherForm::Old, L"com.example.game", L"com.example.Main"),
              L"Android com.example.game com.example.Main");
}

// IsShortcutCandidate skips "." and ".." by name alone, and skips anything carrying the Windows
// directory attribute 0x10, hidden (0x12) or not. Any other name, even "...lnk", with plain file
// attributes such as 0x20 or 0x80 is examined.
TEST(InstallRules, ShortcutFolderEntriesSkipDotsByNameAndFolders) {
    struct Case {
        const wchar_t* name;
        uint32_t attributes;
        bool examined;
    };
    const Case cases[] = {
        {L".", 0x10, false},
        {L"..", 0x10, false},
        {L"..", 0x20, false},  // by name, whatever the attributes say
        {L"Old Games", 0x10, false},
        {L"Hidden Folder", 0x12, false},
        {L"Lantern.lnk", 0x20, true},
        {L"...lnk", 0x20, true},
        {L"Plain.lnk", 0x80, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsShortcutCandidate(c.name, c.attributes), c.examined) << Utf8(c.name);
}

// ShortcutFileName first strips invisible format characters: bidi marks, zero-width characters,
// the byte order mark, the soft hyphen, and tag characters whole or as surrogate pairs. It then
// turns characters Windows forbids in file names, and control characters, into "_". It trims
// leading blanks and trailing dots and blanks, and refuses an empty result or a device name.
TEST(ShortcutName, LabelBecomesASafeFileNameWithFallbacks) {
    struct Case {
        const wchar_t* label;
        const wchar_t* name;
    };
    // Fallbacks are tried in order when the label itself yields no usable name.
    const std::vector<std::wstring> fallbacks = {L"青蛙快递", L"com.example.frog"};
    // Device names such as CON, COM9, LPT1 and NUL are refused in any case, with an extension, or
    // with a trailing dot or blank, since trimming runs first. Longer words such as CONSOLE and
    // COM10 are kept.
    const Case cases[] = {
        {L"Plain Quest", L"Plain Quest"},
        {L"迷雾岛·传说", L"迷雾岛·传说"},
        {L"Rock 'n' Roll", L"Rock 'n' Roll"},
        {L"A/B\\C:D*E?F\"G<H>I|J", L"A_B_C_D_E_F_G_H_I_J"},
        {L"..\\..\\Windows\\System32\\evil", L".._.._Windows_System32_evil"},
        {L"C:\\Users\\Public\\Desktop\\x", L"C__Users_Public_Desktop_x"},
        {L"Tab\there\nand line", L"Tab_here_and line"},
        {L"  Padded Game..  ", L"Padded Game"},
        {L"", L"青蛙快递"},
        {L".", L"青蛙快递"},
        {L"..", L"青蛙快递"},
        {L"... ", L"青蛙快递"},
        {L"CON", L"青蛙快递"},
        {L"con.game", L"青蛙快递"},
        {L"Lpt1 ", L"青蛙快递"},
        {L"COM9", L"青蛙快递"},
        {L"NUL.", L"青蛙快递"},
        {L"CONSOLE", L"CONSOLE"},
        {L"COM10", L"COM10"},
        // Invisible format characters go before the other rules.
        {L"Frog\x202Egnp.exe", L"Froggnp.exe"},
        {L"\x202Bgame\x202C \x2066x\x2069\x200F", L"game x"},
        {L"\x200Bzero\x200Dwidth\xFEFF\x00AD", L"zerowidth"},
        {L"\x061C\x200E", L"青蛙快递"},                   // nothing visible left: the fallback
        {L"C\x202EON", L"青蛙快递"},                       // a device name once the mark is gone
        {L"tag\U000E0041\U000E007F", L"tag"},              // tag characters, beyond U+FFFF
        {L"tag\xDB40\xDC41 music\xD834\xDD73", L"tag music"},  // the same as surrogate pairs
        {L"emoji \U0001F600", L"emoji \U0001F600"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortcutFileName(c.label, fallbacks), c.name) << Utf8(c.label);

    // A fallback passes through the same rules, so the empty one and the device name PRN are
    // skipped.
    EXPECT_EQ(ShortcutFileName(L"AUX", {L"", L"PRN", L"com.example.frog"}), L"com.example.frog");
    // When neither the label nor any fallback survives, the fixed name "Game" is used.
    EXPECT_EQ(ShortcutFileName(L"", {L"..", L"nul"}), L"Game");

    const std::wstring longLabel(200, L'x');
    // Names are cut to kMaxShortcutNameLength code units: 200 x's come back as exactly that many.
    EXPECT_EQ(ShortcutFileName(longLabel, fallbacks), std::wstring(kMaxShortcutNameLength, L'x'));
    // A cut inside a surrogate pair drops its first half.
    std::wstring emoji = std::wstring(kMaxShortcutNameLength - 1, L'y') + L"\xD83D\xDE00";
    // The limit minus one y's plus a two-unit pair is one unit too long. The cut would keep the
    // high surrogate alone, so it is dropped and the result is one unit under the limit.
    EXPECT_EQ(ShortcutFileName(emoji, fallbacks), std::wstring(kMaxShortcutNameLength - 1, L'y'));
}

namespace {

// Appends the low bytes of v, least significant first: PutLe(out, 0x0102, 2) adds 0x02 then 0x01.
void PutLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// A stored zip file of the given entries, optionally with a comment.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& comment = "") {
    // out collects each local header followed by its data. directory collects the matching central
    // entries, which are appended after all the data.
    std::string out, directory;
    for (const auto& [name, data] : entries) {
        // The offset of this local header is kept for the central entry, which points back at it.
        const uint32_t local = uint32_t(out.size());
        PutLe(out, 0x04034b50, 4);
        // Version needed is 20, then flags, then method 0. Method 0 means stored, so both sizes
        // below are the data length. Time, date and checksum are written as zero.
        PutLe(out, 20, 2); PutLe(out, 0, 2); PutLe(out, 0, 2); PutLe(out, 0, 4); PutLe(out, 0, 4);
        PutLe(out, uint32_t(data.size()), 4); PutLe(out, uint32_t(data.size()), 4);
        PutLe(out, uint32_t(name.size()), 2); PutLe(out, 0, 2);
        out += name + data;
        // A central entry holds: version made by and needed, flags, method, time and date,
        // checksum, both sizes, name, extra and comment lengths, disk number, internal and
        // external attributes, and finally the local header's offset.
        PutLe(directory, 0x02014b50, 4);
        PutLe(directory, 20, 2); PutLe(directory, 20, 2); PutLe(directory, 0, 2); PutLe(directory, 0, 2);
        PutLe(directory, 0, 4); PutLe(directory, 0, 4);
        PutLe(directory, uint32_t(data.size()), 4); PutLe(directory, uint32_t(data.size()), 4);
        PutLe(directory, uint32_t(name.size()), 2); PutLe(directory, 0, 2); PutLe(directory, 0, 2);
        PutLe(directory, 0, 2); PutLe(directory, 0, 2); PutLe(directory, 0, 4); PutLe(directory, local, 4);
        directory += name;
    }
    // The directory starts right after the last entry's data, and the end record stores this
    // offset.
    const uint32_t at = uint32_t(out.size());
    out += directory;
    // The end record is 22 bytes plus the comment: signature, two disk numbers, the entry counts
    // on this disk and in total, directory size and offset, and the comment length. Without a
    // comment it starts 22 bytes before the end of the file.
    PutLe(out, 0x06054b50, 4);
    PutLe(out, 0, 2); PutLe(out, 0, 2);
    PutLe(out, uint32_t(entries.size()), 2); PutLe(out, uint32_t(entries.size()), 2);
    PutLe(out, uint32_t(directory.size()), 4); PutLe(out, at, 4);
    PutLe(out, uint32_t(comment.size()), 2);
    return out + comment;
}

// The checks as the setup runs them on a whole file.
bool Readable(const std::string& file, std::string* why) {
    // Only the last kZipTailBytes, or the whole file if it is smaller, are searched for the end
    // record, which is given the full size. The directory bytes it points to are checked only once
    // the record is found, since && stops at the first failure.
    const size_t tail = std::min<size_t>(file.size(), kZipTailBytes);
    ZipDirectory dir;
    return FindZipDirectory(file.substr(file.size() - tail), file.size(), dir, why) &&
           CheckZipDirectory(file.substr(size_t(dir.offset), size_t(dir.size)), dir, why);
}

}  // namespace

// Anything but an exact, whole zip is refused: a byte missing or added at the end, a larger entry
// count than the directory holds, or no entries. The end signature inside a comment does not stop
// that file from reading.
TEST(ZipCheck, AWholeFileReadsAndOneCutShortOrPaddedDoesNot) {
    const std::string good = MakeZip({{"AndroidManifest.xml", std::string(300, 'm')}, {"classes.dex", "dex"}});
    const std::string commented = MakeZip({{"a", "b"}}, "a comment with PK\x05\x06 inside");
    std::string overlong = good;
    // Byte 10 of the end record is the low byte of the total entry count and byte 8 that of the
    // count on this disk. Both go from 2 to 3.
    overlong[good.size() - 22 + 10] = 3;  // three entries announced, two stored
    overlong[good.size() - 22 + 8] = 3;
    const struct {
        const char* what;
        std::string file;
        bool readable;
    } cases[] = {
        {"whole", good, true},
        {"with a comment", commented, true},
        {"cut short by one byte", good.substr(0, good.size() - 1), false},
        {"cut in the middle", good.substr(0, good.size() / 2), false},
        {"only a local header", good.substr(0, 40), false},
        {"empty", "", false},
        {"bytes appended", good + "more", false},
        {"more entries announced than stored", overlong, false},
        {"no entries", MakeZip({}), false},
    };
    for (const auto& c : cases) {
        // why starts empty and is printed with the case, so a wrong answer shows the checker's
        // reason.
        std::string why;
        EXPECT_EQ(Readable(c.file, &why), c.readable) << c.what << ": " << why;
    }
}
