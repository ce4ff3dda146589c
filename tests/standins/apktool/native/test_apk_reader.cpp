// The APK reader on APKs compiled by Debian's aapt (see ../make_fixtures.sh)
// and on APKs damaged on purpose (../hostile.py).
#include "ApkReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Yields an empty string when APKTOOL_FIXTURES is unset; every caller treats that empty value as
// "no fixtures here" rather than as a path.
std::string FixtureDir() {
    const char* dir = std::getenv("APKTOOL_FIXTURES");
    return dir ? dir : "";
}

// A path that cannot be opened inserts nothing, so the result is an empty string, the same as an
// empty file; REQUIRE_FIXTURE and the hostile test tell these cases apart.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// With no fixture directory nothing is read at all, so a relative name is never looked up against
// the working directory.
std::string LoadFixture(const std::string& relative) {
    const std::string dir = FixtureDir();
    if (dir.empty()) return {};
    return Slurp(dir + "/" + relative);
}

// Skips the test when the variable is unset but fails it when the variable is set and the file is
// missing or empty. Both GTEST_SKIP and FAIL return from the test body. The macro is a bare if, so
// it is only used as a whole statement.
#define REQUIRE_FIXTURE(bytes, name)                                                      \
    if ((bytes).empty()) {                                                               \
        if (FixtureDir().empty()) GTEST_SKIP() << "APKTOOL_FIXTURES is not set";        \
        FAIL() << "fixture missing or empty: " << (name);                                \
    }

// Every entry ends in ';', so an empty list gives "" and one label gives "zh-CN=星港;", the form the
// GoodCase strings use, in the reader's order.
std::string JoinLabels(const std::vector<apkread::LocalizedText>& labels) {
    std::string s;
    for (const auto& l : labels) s += l.locale + "=" + l.text + ";";
    return s;
}

// Densities print as plain decimals, so the special values appear as "65535=" and "65534=" in the
// expected strings.
std::string JoinIcons(const std::vector<apkread::DensityIcon>& icons) {
    std::string s;
    for (const auto& i : icons) s += std::to_string(i.density) + "=" + i.path + ";";
    return s;
}

// The expected fields as strings, with "" where aapt reports nothing, and launchables as the count
// of launchable activities.
struct GoodCase {
    const char* file;
    const char* package;
    const char* versionCode;
    const char* versionName;
    const char* sdk;
    const char* target;
    const char* label;
    const char* labels;  // locale=text;...
    const char* icon;
    const char* icons;   // density=path;...
    const char* activity;
    const char* activityLabel;
    const char* activityIcon;
    size_t launchables;
};

// UTF-16 pools, locales with script, three-letter language and a missing
// translation, qualifiers a default lookup must skip, density competition.
const GoodCase kUtf16Locales = {
    "utf16_locales.apk", "com.example.lanternroad", "32", "5.1", "L", "29", "Lantern Road",
    "de=Lantern Road;en-GB=Lantern Lane;fil=Daan ng parol;fr=Route des lanternes;sr-Latn=Put fenjera;"
    "zh-TW=燈籠路 𝄞;",
    "res/drawable-mdpi-v4/ic_lantern.png",
    "160=res/drawable-mdpi-v4/ic_lantern.png;213=res/drawable-tvdpi-v4/ic_lantern.png;"
    "240=res/drawable-tvdpi-v4/ic_lantern.png;65535=res/drawable-nodpi-v4/ic_lantern.png;",
    "com.example.lanternroad.Road", "Road v30", "res/drawable-mdpi-v4/ic_lantern.png", 1};

// Takes a copy and changes only the file name, so sparse_entries.apk must read exactly like
// utf16_locales.apk.
GoodCase Renamed(GoodCase c, const char* file) {
    c.file = file;
    return c;
}

// Fields in GoodCase order: file, package, version code and name, sdk, target, label, labels,
// icon, icons, then the launchable activity, its label, its icon and the count.
const GoodCase kGood[] = {
    {"plain.apk", "com.example.plainquest", "12", "1.4.2", "19", "30", "Plain Quest", "",
     "res/mipmap-mdpi-v4/ic_launcher.png",
     "160=res/mipmap-mdpi-v4/ic_launcher.png;240=res/mipmap-hdpi-v4/ic_launcher.png;"
     "320=res/mipmap-xhdpi-v4/ic_launcher.png;",
     "com.example.plainquest.MainActivity", "Plain Quest", "", 1},
    {"zh_cn_label.apk", "org.sample.starharbor", "305", "3.0.5", "21", "29", "Star Harbor", "zh-CN=星港;",
     "res/mipmap-mdpi-v4/ic_launcher.png",
     "160=res/mipmap-mdpi-v4/ic_launcher.png;480=res/mipmap-xxhdpi-v4/ic_launcher.png;",
     "org.sample.starharbor.ui.Launch", "", "", 1},
    // The same bytes at a path with blanks: nothing in the reader may depend on it.
    {"dir with spaces/Star Harbor 星港.apk", "org.sample.starharbor", "305", "3.0.5", "21", "29", "Star Harbor",
     "zh-CN=星港;", "res/mipmap-mdpi-v4/ic_launcher.png",
     "160=res/mipmap-mdpi-v4/ic_launcher.png;480=res/mipmap-xxhdpi-v4/ic_launcher.png;",
     "org.sample.starharbor.ui.Launch", "", "", 1},
    // MAIN only, LAUNCHER only, and a launcher alias: none is launchable for aapt.
    {"no_launcher.apk", "com.example.quietgarden", "1", "0.1", "", "", "Quiet Garden", "", "", "", "", "", "", 0},
    // First launcher is third in the file, named without a package and with its
    // MAIN and LAUNCHER in separate filters; a second one follows.
    {"relative_launcher.apk", "com.example.tinyracer", "40", "4.0", "16", "", "Tiny Racer", "",
     "res/mipmap-hdpi-v4/ic_launcher.png",
     "160=res/mipmap-hdpi-v4/ic_launcher.png;240=res/mipmap-hdpi-v4/ic_launcher.png;",
     "com.example.tinyracer.RaceActivity",
     "Race! A long label that takes more than one hundred and twenty-seven bytes, so its length needs two "
     "bytes in the pool.",
     "res/mipmap-hdpi-v4/ic_race.png", 2},
    // Values come back unescaped; escaping is the formatter's job.
    {"quote_backslash.apk", "org.sample.rocknroll", "7", "1.0 'beta' \\ x", "15", "28",
     "Rock 'n' Roll \\ Backstage", "", "res/drawable/icon.png",
     "160=res/drawable/icon.png;320=res/drawable-xhdpi-v4/icon.png;", "org.sample.rocknroll.Play",
     "Say \"go\"\nthen play", "", 1},
    {"chinese_label.apk", "com.example.mistisle", "2", "2.0", "19", "26", "迷雾岛·传说",
     "zh-HK=迷霧島·傳說·這是一個很長很長的名字用來測試兩個字節的長度前綴是否正確讀取而不會截斷任何字符;",
     // Scaling 120 up to 160 beats scaling 640 down that far.
     "res/mipmap-ldpi-v4/ic_launcher.png",
     "120=res/mipmap-ldpi-v4/ic_launcher.png;160=res/mipmap-ldpi-v4/ic_launcher.png;"
     "640=res/mipmap-xxxhdpi-v4/ic_launcher.png;",
     "com.example.mistisle.Game", "迷雾岛·传说", "", 1},
    // A literal label stands for every locale the table knows.
    {"literal_label.apk", "org.sample.literalfarm", "3", "1.1", "14", "27", "Literal Farm", "de=Literal Farm;",
     "res/mipmap-mdpi-v4/ic_launcher.png", "160=res/mipmap-mdpi-v4/ic_launcher.png;",
     "org.sample.literalfarm.Main", "Farm & Co", "", 1},
    kUtf16Locales,
    Renamed(kUtf16Locales, "sparse_entries.apk"),
    {"adaptive_icon.apk", "org.sample.cloudkite", "2147483647", "9", "26", "Q", "Cloud Kite", "",
     "res/mipmap-anydpi-v26/ic_launcher.xml",
     "160=res/mipmap-anydpi-v26/ic_launcher.xml;240=res/mipmap-anydpi-v26/ic_launcher.xml;"
     "65534=res/mipmap-anydpi-v26/ic_launcher.xml;",
     "org.sample.cloudkite.Fly", "", "", 1},
    // No resources.arsc: aapt then reports no application label, even a literal one.
    {"no_resources.apk", "com.example.bareminimum", "", "", "", "", "", "", "", "",
     "com.example.bareminimum.Start", "Start here", "", 1},
    // The first minSdkVersion and the first targetSdkVersion given, from different elements.
    {"no_application.apk", "org.sample.headless", "5", "x\"y", "9", "23", "", "", "", "", "", "", "", 0},
};

// Lets gtest print a failing parameter as its file name instead of a raw dump of the struct.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.file; }

class GoodApk : public ::testing::TestWithParam<GoodCase> {};

// Only a successful read is compared; on failure the reader's error text goes into the assertion
// message and the field checks are skipped.
TEST_P(GoodApk, ReadsWhatAaptReports) {
    const GoodCase& c = GetParam();
    const std::string bytes = LoadFixture(std::string("good/") + c.file);
    REQUIRE_FIXTURE(bytes, c.file);
    apkread::ApkInfo info;
    std::string error;
    ASSERT_TRUE(apkread::ReadApk(bytes, info, error)) << error;
    EXPECT_EQ(info.packageName, c.package);
    EXPECT_EQ(info.versionCode, c.versionCode);
    EXPECT_EQ(info.versionName, c.versionName);
    EXPECT_EQ(info.sdkVersion, c.sdk);
    EXPECT_EQ(info.targetSdkVersion, c.target);
    EXPECT_EQ(info.label, c.label);
    EXPECT_EQ(JoinLabels(info.labels), c.labels);
    EXPECT_EQ(info.icon, c.icon);
    EXPECT_EQ(JoinIcons(info.icons), c.icons);
    EXPECT_EQ(info.launchableActivity, c.activity);
    EXPECT_EQ(info.launchableLabel, c.activityLabel);
    EXPECT_EQ(info.launchableIcon, c.activityIcon);
    EXPECT_EQ(info.launchableActivities.size(), c.launchables);
}

// Keeps only ASCII letters and digits, since gtest names allow no blanks or slashes. "dir with
// spaces/Star Harbor 星港.apk" becomes "dirwithspacesStarHarborapk", because the UTF-8 bytes of 星港
// are not alphanumeric here. The cast keeps isalnum defined for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoodApk, ::testing::ValuesIn(kGood), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.file))
        if (isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
});

// Reads four bytes big-endian from at to at+3; the caller must make sure that many bytes exist, as
// the size check before it does.
uint32_t Be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

TEST(ReadApkFile, ReturnsMembersAndRefusesDamage) {
    const std::string apk = LoadFixture("good/plain.apk");
    REQUIRE_FIXTURE(apk, "plain.apk");
    std::string data;
    // A stored PNG: its header says 72x72 as drawn for hdpi.
    ASSERT_TRUE(apkread::ReadApkFile(apk, "res/mipmap-hdpi-v4/ic_launcher.png", data));
    ASSERT_GT(data.size(), 24u);
    // Bytes 1 to 3 of the PNG signature are "PNG"; width and height sit at offsets 16 and 20 of
    // the file.
    EXPECT_EQ(data.substr(1, 3), "PNG");
    EXPECT_EQ(Be32(data, 16), 72u);
    EXPECT_EQ(Be32(data, 20), 72u);
    // A deflated member.
    ASSERT_TRUE(apkread::ReadApkFile(apk, "AndroidManifest.xml", data));
    // The deflated manifest comes back inflated: its first two bytes are the compiled XML chunk
    // type 3, little-endian.
    EXPECT_EQ(data.substr(0, 2), std::string("\x03\x00", 2));
    // Names are exact.
    EXPECT_FALSE(apkread::ReadApkFile(apk, "res/mipmap-hdpi-v4/IC_LAUNCHER.png", data));
    // A failed lookup leaves data empty even though it held the manifest a moment before, so stale
    // output cannot pass for a result.
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(apkread::ReadApkFile(apk, "classes.dex", data));

    const std::string damaged = LoadFixture("hostile/crc_mismatch.apk");
    REQUIRE_FIXTURE(damaged, "crc_mismatch.apk");
    // Only resources.arsc carries the bad CRC; the manifest in the same archive still reads, so a
    // mismatch fails just the member it belongs to.
    EXPECT_FALSE(apkread::ReadApkFile(damaged, "resources.arsc", data));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(apkread::ReadApkFile(damaged, "AndroidManifest.xml", data));
    EXPECT_FALSE(apkread::ReadApkFile(LoadFixture("hostile/not_zip.apk"), "AndroidManifest.xml", data));
}

// One damaged fixture and the words its error must contain.
struct HostileCase {
    const char* file;
    const char* reason;  // part of the error: the damage was seen where it was put
};

const HostileCase kHostile[] = {
    {"empty_file.apk", "not a zip"},
    {"not_zip.apk", "not a zip"},
    {"truncated_zip.apk", "not a zip"},
    {"directory_offset_huge.apk", "central directory"},
    {"member_size_huge.apk", "too large"},
    {"crc_mismatch.apk", "CRC"},
    {"no_manifest.apk", "no AndroidManifest.xml"},
    {"manifest_truncated.apk", "truncated"},
    {"manifest_cut_child.apk", "damaged or truncated chunk"},
    {"manifest_not_xml.apk", "not compiled XML"},
    {"string_index.apk", "string index out of range"},
    {"pool_count_huge.apk", "string pool"},
    {"table_size_huge.apk", "resources.arsc"},
    {"type_entries_huge.apk", "type chunk"},
    {"reference_loop.apk", "loop"},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.file; }

class HostileApk : public ::testing::TestWithParam<HostileCase> {};

// The path is built before the skip check, but it is only used after it. The existence assert
// makes a missing fixture show up as such, not as a read that failed for the expected reason.
TEST_P(HostileApk, FailsWithAReason) {
    const HostileCase& c = GetParam();
    const std::string path = FixtureDir() + "/hostile/" + c.file;
    if (FixtureDir().empty()) GTEST_SKIP() << "APKTOOL_FIXTURES is not set";
    ASSERT_TRUE(std::ifstream(path).good()) << path;
    apkread::ApkInfo info;
    // Preset so that the last check proves a failed read clears what the caller passed in.
    info.packageName = "stale";
    std::string error;
    EXPECT_FALSE(apkread::ReadApk(Slurp(path), info, error));
    // A substring match, so the reader's message may carry more detail around the reason.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(info.packageName, "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileApk, ::testing::ValuesIn(kHostile), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.file))
        if (isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
});

// Every prefix of a good APK is a truncated download: none may crash or pass
// for a complete APK unless it still holds the whole archive.
TEST(HostileApk, EveryTruncationFailsCleanly) {
    // Prefixes of length 0, 7, 14 and so on, all shorter than the file, so none holds the whole
    // archive and every one must fail. Stepping by 7 keeps the count down: a 7000-byte file takes
    // 1000 reads. The same info and error are reused across reads.
    const std::string apk = LoadFixture("good/utf16_locales.apk");
    REQUIRE_FIXTURE(apk, "utf16_locales.apk");
    apkread::ApkInfo info;
    std::string error;
    for (size_t n = 0; n < apk.size(); n += 7) {
        EXPECT_FALSE(apkread::ReadApk(apk.substr(0, n), info, error)) << "prefix " << n;
    }
}

}  // namespace
