// The APK's metadata read with the packaging tool (our stand-in, run hidden
// with its output captured in a file) from APKs that Debian's aapt built, and
// the same values read from what Debian's aapt itself prints for them.
#include "ApkTestSupport.h"
#include "apk/ReadBadging.h"
#include "sys/Process.h"
#include "net/FileRecords.h"
#include "sys/Handles.h"

#include <gtest/gtest.h>

using namespace apktest;

namespace {

struct Expected {
    const char* what;
    const wchar_t* apk;  // under the fixtures' good\ folder
    const wchar_t* package;
    const wchar_t* activity;
    const wchar_t* label;
    const wchar_t* labelZhCN;
    const wchar_t* versionName;
};

const Expected kFixtures[] = {
    {"plain", L"plain.apk", L"com.example.plainquest", L"com.example.plainquest.MainActivity", L"Plain Quest", L"",
     L"1.4.2"},
    {"default and zh-CN label", L"zh_cn_label.apk", L"org.sample.starharbor", L"org.sample.starharbor.ui.Launch",
     L"Star Harbor", L"星港", L"3.0.5"},
    {"no launcher activity", L"no_launcher.apk", L"com.example.quietgarden", L"", L"Quiet Garden", L"", L"0.1"},
    {"launcher not first, named relative", L"relative_launcher.apk", L"com.example.tinyracer",
     L"com.example.tinyracer.RaceActivity", L"Tiny Racer", L"", L"4.0"},
    {"apostrophes and a backslash", L"quote_backslash.apk", L"org.sample.rocknroll", L"org.sample.rocknroll.Play",
     L"Rock 'n' Roll \\ Backstage", L"", L"1.0 'beta' \\ x"},
    {"Chinese label", L"chinese_label.apk", L"com.example.mistisle", L"com.example.mistisle.Game", L"迷雾岛·传说", L"",
     L"2.0"},
    {"path with spaces", L"dir with spaces\\Star Harbor 星港.apk", L"org.sample.starharbor",
     L"org.sample.starharbor.ui.Launch", L"Star Harbor", L"星港", L"3.0.5"},
};

std::wstring Fixtures() { return BuildPath(L"APK_FIXTURES") + L"\\good\\"; }

void ExpectRecord(const ApkBadgingRecord& r, const Expected& e) {
    EXPECT_EQ(r.PackageName, e.package) << e.what;
    EXPECT_EQ(r.LaunchableActivity, e.activity) << e.what;
    EXPECT_EQ(r.Label, e.label) << e.what << ": " << Narrow(r.Label);
    EXPECT_EQ(r.LabelZhCN, e.labelZhCN) << e.what;
    EXPECT_EQ(r.VersionName, e.versionName) << e.what << ": " << Narrow(r.VersionName);
}

// The tool folder of a test: apptool\ with the given program as aapt.exe,
// recorded as the setup records what it unpacks.
std::wstring ToolFolderWith(const std::wstring& program) {
    const std::wstring folder = TestFolder() + L"\\apptool\\";
    DeleteOutputOfEarlierRun(folder + L"info");
    MakeFolder(folder);
    if (!program.empty()) {
        EXPECT_TRUE(CopyFileW(program.c_str(), (folder + L"aapt.exe").c_str(), FALSE));
        EXPECT_TRUE(RecordFolder(folder.substr(0, folder.size() - 1)));
    }
    return folder;
}

DWORD WINAPI ReleaseAfterAMoment(void* file) {
    Sleep(200);
    CloseHandle(static_cast<HANDLE>(file));
    return 0;
}

}  // namespace

TEST(ReadApkBadging, OurToolReadsEveryFixture) {
    const std::wstring tools = ToolFolderWith(BuildPath(L"APK_TOOL_EXE"));
    for (const Expected& e : kFixtures) {
        const std::wstring apk = Fixtures() + e.apk;
        ApkBadgingRecord r = ReadApkBadging(apk, tools);
        EXPECT_EQ(r.SourceApk, apk);
        ExpectRecord(r, e);
    }
    EXPECT_TRUE(Exists(tools + L"info")) << "the captured output stays";
}

TEST(ReadApkBadging, DebianAaptOutputGivesTheSameValues) {
    const std::wstring outputs = BuildPath(L"APK_DEBIAN_BADGING") + L"\\";
    for (const Expected& e : kFixtures) {
        std::string bytes = ReadFile(outputs + e.apk + L".txt");
        ASSERT_FALSE(bytes.empty()) << e.what << ": no output of Debian's aapt";
        ApkBadgingRecord r;
        FillBadging(Widen(bytes), r);
        ExpectRecord(r, e);
    }
}

TEST(ReadApkBadging, NothingUsableWhenTheToolOrTheApkFails) {
    const std::wstring notAnApk = TestFolder() + L"\\notes.apk";
    WriteFile(notAnApk, "these are notes, not a zip");
    struct Case {
        const char* what;
        bool withTool;
        std::wstring apk;
    };
    const Case cases[] = {
        {"no tool", false, Fixtures() + L"plain.apk"},
        {"not an APK", true, notAnApk},
        {"no APK", true, Fixtures() + L"missing.apk"},
    };
    for (const Case& c : cases) {
        const std::wstring tools = ToolFolderWith(c.withTool ? BuildPath(L"APK_TOOL_EXE") : L"");
        ApkBadgingRecord r = ReadApkBadging(c.apk, tools);
        EXPECT_EQ(r.SourceApk, c.apk) << c.what;
        EXPECT_EQ(r.PackageName, L"") << c.what;
        EXPECT_EQ(r.LaunchableActivity, L"") << c.what;
        EXPECT_EQ(r.Label, L"") << c.what;
    }

    // A folder no case has run the tool in (a case's output may outlive its folder's removal).
    const std::wstring tools = TestFolder() + L"\\empty-path\\";
    MakeFolder(tools);
    ASSERT_TRUE(CopyFileW(BuildPath(L"APK_TOOL_EXE").c_str(), (tools + L"aapt.exe").c_str(), FALSE));
    ApkBadgingRecord none = ReadApkBadging(L"", tools);
    EXPECT_EQ(none.SourceApk, L"");
    EXPECT_FALSE(Exists(tools + L"info")) << "an empty path runs nothing";
}

// A program just unpacked may be held for a moment (a virus scanner reading
// it): a start that fails is tried once more, and the system's code of the
// failed start is kept for the log. (The packaging tool itself is checked
// against its record before it runs, so a file held shut fails that check
// first; the start is tried on the same program directly.)
TEST(StartProgram, HeldAtItsFirstStartItIsStartedOnceMore) {
    const std::wstring tools = ToolFolderWith(BuildPath(L"APK_TOOL_EXE"));
    const std::wstring program = tools + L"aapt.exe";
    HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Let go well before the second start, a second after the first.
    Handle releaser(CreateThread(nullptr, 0, ReleaseAfterAMoment, held, 0, nullptr));
    DWORD code = 0, startError = 0;
    const sys::RunOutcome outcome = sys::RunAndWait(program, L"", tools, 30000, &code, &startError);
    WaitForSingleObject(releaser.get(), INFINITE);
    EXPECT_EQ(outcome, sys::RunOutcome::Ended);
    EXPECT_EQ(startError, 32u) << "the first start's code";
    const std::string described = Narrow(sys::DescribeRun(outcome, code, startError));
    EXPECT_NE(described.find("(started on the second try; the first failed with error 32)"), std::string::npos)
        << described;

    // Missing for good: both tries failed, with the system's code.
    ASSERT_TRUE(DeleteFileW(program.c_str()));
    EXPECT_EQ(sys::RunAndWait(program, L"", tools, 30000, &code, &startError), sys::RunOutcome::NotStarted);
    EXPECT_EQ(Narrow(sys::DescribeRun(sys::RunOutcome::NotStarted, code, startError)),
              "not started (error 2, tried twice)");
}

TEST(ReadApkBadging, HungToolIsEndedAndItsOutputDropped) {
    const std::wstring tools = ToolFolderWith(BuildPath(L"APK_HUNG_TOOL"));
    ApkBadgingRecord r = ReadApkBadging(Fixtures() + L"plain.apk", tools, 3000);
    EXPECT_EQ(r.PackageName, L"") << "what a hung tool printed is not trusted";
    EXPECT_EQ(r.LaunchableActivity, L"");
    EXPECT_NE(ReadFile(tools + L"info").find("com.example.hung"), std::string::npos) << "it did print";

    const DWORD pid = static_cast<DWORD>(atoi(ReadFile(tools + L"hung.pid").c_str()));
    ASSERT_NE(pid, 0u);
    Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    EXPECT_TRUE(!process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) << "the tool still runs";
}
