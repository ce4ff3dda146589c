// How aapt.exe reads its raw Windows command line.
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const wchar_t* line;
    bool badging;
    const wchar_t* apk;  // for badging
};

const LineCase kLines[] = {
    // The setup: program given as the application name, arguments after a blank.
    {L" d badging \"C:\\path with spaces\\x.apk\"", true, L"C:\\path with spaces\\x.apk"},
    {L"\t dump   badging  C:\\games\\y.apk", true, L"C:\\games\\y.apk"},
    // An ordinary start with the program first, quoted or not.
    {L"aapt.exe dump badging x.apk", true, L"x.apk"},
    {L"\"C:\\Program Files\\apptool\\aapt.exe\" d badging \"D:\\My Games\\z z.apk\"", true, L"D:\\My Games\\z z.apk"},
    {L"C:\\apptool\\aapt.exe d badging \"C:\\a\\b\\\"", true, L"C:\\a\\b\""},
    // A program path with a quote-free backslash run before a quote in an argument.
    {L"aapt d badging \"C:\\dir\\\\\"", true, L"C:\\dir\\"},
    // No program name and no leading blank: the command itself comes first.
    {L"d badging x.apk", true, L"x.apk"},
    // A program that happens to be called d.
    {L"d dump badging x.apk", true, L"x.apk"},
    {L"aapt.exe", false, nullptr},
    {L"", false, nullptr},
    {L" ", false, nullptr},
    {L"aapt.exe dump xmltree x.apk AndroidManifest.xml", false, nullptr},
    {L" d badging", false, nullptr},
    {L" d badging a.apk b.apk", false, nullptr},
    {L" d badging \"\"", false, nullptr},
    {L"aapt.exe package -f -M x", false, nullptr},
};

class CommandLineCase : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineCase, FindsTheApk) {
    const LineCase& c = GetParam();
    const apktool::Command cmd = apktool::ParseCommand(c.line);
    if (c.badging) {
        EXPECT_EQ(cmd.kind, apktool::Command::Badging) << cmd.error;
        EXPECT_EQ(cmd.apkPath, c.apk);
    } else {
        EXPECT_EQ(cmd.kind, apktool::Command::Usage);
        EXPECT_FALSE(cmd.error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineCase, ::testing::ValuesIn(kLines));

}  // namespace
