// Installing an APK into the emulator stand-in: its installer tool, its list
// file, icons and shortcuts, with the test settings that make it fail, list
// late or write the old launcher form.
#include "ApkTestSupport.h"
#include "support/ShortPauses.h"
#include "apk/ApkInstall.h"
#include "net/FileRecords.h"
#include "sys/Handles.h"

#include <gtest/gtest.h>

#include <memory>

using namespace apktest;

namespace {

constexpr DWORD kRunBoundMs = 90 * 1000;
const wchar_t kPlainPackage[] = L"com.example.plainquest";
const wchar_t kPlainActivity[] = L"com.example.plainquest.MainActivity";

class ApkInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = TestFolder();
        engine_ = folder_ + L"\\Engine\\";
        dataRoot_ = folder_ + L"\\Data\\";
        MakeFolder(engine_);
        MakeFolder(dataRoot_ + L"UserData");
        const std::wstring bin = BuildPath(L"APK_EMULATOR_BIN") + L"\\";
        for (const wchar_t* exe : {L"HD-ApkHandler.exe", L"HD-Quit.exe", L"HD-RunApp.exe"})
            ASSERT_TRUE(CopyFileW((bin + exe).c_str(), (engine_ + exe).c_str(), FALSE)) << Narrow(exe);
        DeleteOutputOfEarlierRun(folder_ + L"\\apkico\\apptool\\info");
        MakeFolder(folder_ + L"\\apkico\\apptool");
        ASSERT_TRUE(CopyFileW(BuildPath(L"APK_TOOL_EXE").c_str(), (folder_ + L"\\apkico\\apptool\\aapt.exe").c_str(),
                              FALSE));
        ASSERT_TRUE(RecordFolder(folder_ + L"\\apkico\\apptool"));  // as unpacked
        // The emulator's tools find their data through the registry, as installed.
        RegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\BlueStacks", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key.get(), L"DataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dataRoot_.c_str()),
                       static_cast<DWORD>((dataRoot_.size() + 1) * sizeof(wchar_t)));
    }
    void TearDown() override { RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\BlueStacks"); }

    std::wstring DataFolder() const { return dataRoot_ + L"UserData\\"; }
    std::wstring IconOf(const std::wstring& package, const std::wstring& activity) const {
        return DataFolder() + L"Library\\Icons\\" + package + L"." + activity + L".ico";
    }
    // A fixture APK copied into the test's folder under name.
    std::wstring Apk(const wchar_t* fixture, const std::wstring& name) const {
        const std::wstring path = folder_ + L"\\" + name;
        EXPECT_TRUE(CopyFileW((BuildPath(L"APK_FIXTURES") + L"\\good\\" + fixture).c_str(), path.c_str(), FALSE));
        return path;
    }
    void HandlerSettings(const std::string& lines) { WriteFile(engine_ + L"HD-ApkHandler.ini", "[Test]\r\n" + lines); }
    std::string HandlerLog() const { return ReadFile(DataFolder() + L"Logs\\apkhandler.txt"); }
    int HandlerRuns() const { return CountOf(HandlerLog(), "\tinstalling "); }

    // One APK stage, from the download's message to its report; the host's
    // record is kept in host_. reinstall: the user has confirmed installing
    // again what the emulator lists.
    void Run(const std::wstring& apkPath, bool reinstall = false) {
        host_ = std::make_shared<RecordingHost>();
        InstallContext& ctx = host_->context;
        ctx.ShortName = L"星港";
        ctx.IconFolder = folder_ + L"\\apkico";
        ctx.PlayerFolder = engine_;
        ctx.PlayerDataFolder = DataFolder();
        ctx.ApkPath = apkPath;
        ctx.ReinstallConfirmed = reinstall;
        OnApkDownloaded(host_);
        ASSERT_TRUE(host_->WaitForEnd(kRunBoundMs)) << host_->Dump();
    }
    InstallContext& Ctx() { return host_->context; }
    std::vector<std::wstring> Ends() { return host_->Events(L"finished:"); }

    std::wstring folder_, engine_, dataRoot_;
    std::shared_ptr<RecordingHost> host_;
};

const std::wstring kInstalled = L"finished:2573 Done";

}  // namespace

TEST_F(ApkInstallTest, SecondCopyIsInstalledAndTheLauncherArgumentsSet) {
    const std::wstring second = Apk(L"plain.apk", L"plain quest(1).apk");
    Run(folder_ + L"\\plain quest.apk");

    EXPECT_EQ(Ends(), std::vector<std::wstring>{kInstalled}) << host_->Dump();
    EXPECT_EQ(Ctx().ApkPath, second);
    EXPECT_EQ(Ctx().PackageName, kPlainPackage);
    EXPECT_EQ(Ctx().LaunchActivity, kPlainActivity);
    EXPECT_EQ(Ctx().ApkLabel, L"Plain Quest");
    EXPECT_EQ(Ctx().AppIconPath, IconOf(kPlainPackage, kPlainActivity));
    EXPECT_TRUE(Exists(Ctx().AppIconPath));
    EXPECT_EQ(Ctx().RunArguments, L"-p com.example.plainquest -a com.example.plainquest.MainActivity -v Android");
    // The path with its blank reached the installer as one argument.
    EXPECT_NE(HandlerLog().find("installing com.example.plainquest from " + Narrow(second)), std::string::npos)
        << HandlerLog();
}

// The question is the flow's: the stage reports what it found, with the
// launcher arguments ready for a user who keeps the installed game.
TEST_F(ApkInstallTest, AlreadyInstalledIsReportedAndInstalledAgainOnceConfirmed) {
    const std::wstring apk = Apk(L"plain.apk", L"plain.apk");
    Run(apk);
    ASSERT_EQ(Ends(), std::vector<std::wstring>{kInstalled});
    ASSERT_EQ(HandlerRuns(), 1);

    Run(apk);
    EXPECT_EQ(Ends(), std::vector<std::wstring>{L"finished:2573 AlreadyInstalled"});
    EXPECT_EQ(HandlerRuns(), 1) << "no second run of the installer";
    EXPECT_EQ(Ctx().RunArguments, L"-p com.example.plainquest -a com.example.plainquest.MainActivity -v Android");

    Run(apk, true);
    EXPECT_EQ(Ends(), std::vector<std::wstring>{kInstalled});
    EXPECT_EQ(HandlerRuns(), 2);
}

TEST_F(ApkInstallTest, ListedWithoutItsIconCountsAsNotInstalled) {
    const std::wstring apk = Apk(L"plain.apk", L"plain.apk");
    Run(apk);
    ASSERT_EQ(Ends(), std::vector<std::wstring>{kInstalled});
    ASSERT_TRUE(DeleteFileW(IconOf(kPlainPackage, kPlainActivity).c_str()));

    Run(apk);
    EXPECT_EQ(HandlerRuns(), 2) << host_->Dump();
    EXPECT_EQ(Ends(), std::vector<std::wstring>{kInstalled});
}

TEST_F(ApkInstallTest, OldLauncherFormComesFromTheEmulatorsShortcut) {
    HandlerSettings("OldShortcutForm=1\r\n");
    // A folder before the shortcut in the listing is passed over.
    MakeFolder(DataFolder() + L"Library\\My Apps\\0 Folder");
    const std::wstring apk = Apk(L"zh_cn_label.apk", L"star.apk");
    Run(apk);
    EXPECT_EQ(Ends(), std::vector<std::wstring>{kInstalled}) << host_->Dump();
    EXPECT_EQ(Ctx().RunArguments, L"Android org.sample.starharbor org.sample.starharbor.ui.Launch");

    // Installed already (kept, if the user says so): the shortcut still takes the emulator's form.
    Run(apk);
    EXPECT_EQ(Ends(), std::vector<std::wstring>{L"finished:2573 AlreadyInstalled"}) << host_->Dump();
    EXPECT_EQ(HandlerRuns(), 1) << "no second run of the installer";
    EXPECT_EQ(Ctx().RunArguments, L"Android org.sample.starharbor org.sample.starharbor.ui.Launch");
}

TEST_F(ApkInstallTest, ListingThatArrivesDuringTheChecksCounts) {
    // After the first check, well before the last (the checks' pauses are a fifth here).
    HandlerSettings("LateListingSeconds=1\r\n");
    testsupport::TakePauses();
    Run(Apk(L"plain.apk", L"plain.apk"));
    EXPECT_EQ(Ends(), std::vector<std::wstring>{kInstalled}) << host_->Dump() << HandlerLog();
    EXPECT_NE(HandlerLog().find("listing left to a copy"), std::string::npos) << HandlerLog();
    EXPECT_FALSE(testsupport::TakePauses().empty()) << "listed at the first check: nothing arrived late";
}

TEST_F(ApkInstallTest, NotListedAfterTheFifthCheckStopsTheEmulatorAndTimesOut) {
    // The installer ends well but lists nothing; the emulator's stopper is there or not.
    for (const bool quitThere : {true, false}) {
        SCOPED_TRACE(quitThere ? "HD-Quit.exe there" : "HD-Quit.exe missing");
        SetUp();
        HandlerSettings("ExitCode=0\r\n");
        if (!quitThere) {
            ASSERT_TRUE(DeleteFileW((engine_ + L"HD-Quit.exe").c_str()));
        }
        testsupport::TakePauses();
        Run(Apk(L"plain.apk", L"plain.apk"));
        EXPECT_EQ(Ends(), std::vector<std::wstring>{L"finished:2573 NotListed"}) << host_->Dump();
        const std::vector<unsigned long> checks(4, 3000);
        std::vector<unsigned long> pauses = testsupport::TakePauses();
        pauses.resize(std::min(pauses.size(), checks.size()));
        EXPECT_EQ(pauses, checks) << "checks at 0, 3, 6, 9 and 12 s";
        EXPECT_EQ(ReadFile(DataFolder() + L"Logs\\launches.txt").find("\tquit") != std::string::npos, quitThere)
            << "HD-Quit.exe ran before the failure";
        const std::string log = ReadFile(folder_ + L"\\setup.log");
        EXPECT_NE(log.find(Narrow(engine_) + (quitThere ? "HD-Quit.exe: ended, exit code 0"
                                                        : "HD-Quit.exe: not started (error 2, tried twice)")),
                  std::string::npos)
            << log;
    }
}

TEST_F(ApkInstallTest, InstallerThatFailsEndsAtOnceUnlessItListedTheGame) {
    const std::wstring apk = Apk(L"plain.apk", L"plain.apk");
    // Crashed, nothing listed: the installer's failure, without the list checks' 12 s.
    HandlerSettings("ExitCode=0xC0000005\r\n");
    testsupport::TakePauses();
    Run(apk);
    EXPECT_EQ(Ends(), std::vector<std::wstring>{L"finished:2573 HandlerFailed"}) << host_->Dump();
    EXPECT_TRUE(testsupport::TakePauses().empty()) << "no list checks after a crash";
    EXPECT_NE(ReadFile(folder_ + L"\\setup.log").find("the installer crashed (exit code 0xC0000005) and listed nothing"),
              std::string::npos);

    // Installed before and installed again at the user's word: a failure code
    // with the game in the list still counts as installed.
    HandlerSettings("");
    Run(apk);
    ASSERT_EQ(Ends(), std::vector<std::wstring>{kInstalled}) << host_->Dump();
    HandlerSettings("ExitCode=1\r\n");
    Run(apk, true);
    EXPECT_EQ(Ends(), std::vector<std::wstring>{kInstalled}) << host_->Dump();
    EXPECT_NE(ReadFile(folder_ + L"\\setup.log").find("listed although the installer ended with 1"),
              std::string::npos);
}

TEST_F(ApkInstallTest, FailuresBeforeTheInstallationAndOfItsTool) {
    struct Case {
        const char* what;
        const wchar_t* fixture;   // copied as game.apk; none: no APK at all
        const wchar_t* removed;   // a file taken away first, under the test folder
        const wchar_t* report;
        bool apkKept;             // a package that does not parse is deleted
        size_t cutBytes = 0;      // taken off the APK's end
        bool readOnly = false;
    };
    const Case cases[] = {
        {"no APK, not even a second copy", nullptr, nullptr, L"ApkMissing", false},
        {"no launchable activity", L"no_launcher.apk", nullptr, L"ApkUnreadable", false},
        {"no packaging tool", L"plain.apk", L"apkico\\apptool\\aapt.exe", L"ApkUnreadable", false},
        {"no installer tool", L"plain.apk", L"Engine\\HD-ApkHandler.exe", L"HandlerNotStarted", true},
        {"cut short, read-only", L"plain.apk", nullptr, L"PackageDamaged(Apk,Content)", false, 100, true},
        {"cut short by a byte", L"plain.apk", nullptr, L"PackageDamaged(Apk,Content)", false, 1},
    };
    for (const Case& c : cases) {
        SetUp();  // a fresh emulator and tool for each
        const std::wstring apk = folder_ + L"\\game.apk";
        if (c.fixture) Apk(c.fixture, L"game.apk");
        if (c.cutBytes) {
            const std::string bytes = ReadFile(apk);
            WriteFile(apk, bytes.substr(0, bytes.size() - c.cutBytes));
        }
        if (c.readOnly) SetFileAttributesW(apk.c_str(), FILE_ATTRIBUTE_READONLY);
        if (c.removed) {
            ASSERT_TRUE(DeleteFileW((folder_ + L"\\" + c.removed).c_str())) << c.what;
        }
        Run(apk);
        EXPECT_EQ(Ends(), std::vector<std::wstring>{std::wstring(L"finished:2573 ") + c.report})
            << c.what << "\n" << host_->Dump();
        EXPECT_EQ(HandlerRuns(), 0) << c.what;
        EXPECT_EQ(GetFileAttributesW(apk.c_str()) != INVALID_FILE_ATTRIBUTES, c.apkKept) << c.what;
    }
}
