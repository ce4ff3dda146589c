// The .NET worker with the stand-in installer packages: installed, cancelled
// by the user, a package without the installer, one cut short, and one that
// TEMP's drive has no room for.
#include "EmuTestSupport.h"
#include "emulator/NetFx.h"

#include <gtest/gtest.h>

using namespace emutest;

namespace {

const std::wstring kTemp = L"C:\\emutest\\nettemp\\";
const wchar_t* const kNetKeys[] = {L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4",
                                   L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4.0"};

void DeleteNetKeys() {
    for (const wchar_t* k : kNetKeys) RegDeleteKeyW(HKEY_LOCAL_MACHINE, k);
}

class NetFxWorker : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DeleteNetKeys(); }
    static void TearDownTestSuite() {
        DeleteNetKeys();
        RemoveTree(L"C:\\emutest\\nettemp");
    }
    LogFile log;
};

TEST_F(NetFxWorker, InstalledCancelledOrMissingInstaller) {
    struct Case {
        const char* what;
        std::wstring package;
        bool installed;
        const char* logged;  // a line the log must hold
        const wchar_t* report;
        size_t cut = 0;      // bytes taken off the package's end
    } const cases[] = {
        {"installer creates the v4 key", Env(L"EMU_PACKAGES") + L"\\net.rar", true, "no time limit", L"Done"},
        {"user cancels the installer", Env(L"EMU_PACKAGES") + L"\\net_cancel.rar", false, "exit code 1602",
         L"NetFxMissing"},
        {"package without the installer", Env(L"EMU_FIXTURES") + L"\\net_without_installer.rar", false,
         "NetFx20SP2_x86.exe: not started (error 2, tried twice)", L"NetFxMissing"},
        // Never taken for a cancelled installer: the flow fetches it again.
        {"package cut short", Env(L"EMU_PACKAGES") + L"\\net.rar", false, "the package failed its check",
         L"PackageDamaged(NetFx,Content)", 100},
        // No damage: fetching it again would end the same way.
        {"package larger than TEMP's drive has free", Env(L"EMU_FIXTURES") + L"\\net_oversized.rar", false,
         "error 112", L"DiskFull"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteNetKeys();
        RemoveTree(L"C:\\emutest\\nettemp");
        MakeFolders(kTemp);
        const std::wstring package = kTemp + L"NetFx20SP2_x86.rar";
        const std::string bytes = ReadBytes(c.package);
        ASSERT_GT(bytes.size(), c.cut);
        ASSERT_TRUE(WriteBytes(package, bytes.substr(0, bytes.size() - c.cut)));

        FakeStageHost host;
        host.context.TempFolder = kTemp;
        host.context.NetFxPackagePath = package;
        host.context.HashChecked[static_cast<int>(Package::NetFx)] = true;  // its job checked it
        // The handed-in work (the tool's fetch in the setup) runs once while
        // the installer runs; a damaged package runs nothing.
        int handedIn = 0;
        const StageReport report = InstallNetFx(host, [&](InstallContext& ctx) {
            EXPECT_EQ(&ctx, &host.context);
            ++handedIn;
        });
        EXPECT_EQ(ReportText(report), c.report);
        EXPECT_EQ(IsNetFxInstalled(), c.installed);
        EXPECT_TRUE(host.events.empty()) << "the flow shows what follows";
        EXPECT_EQ(handedIn, c.cut || report.outcome == Outcome::DiskFull ? 0 : 1);
        EXPECT_FALSE(Exists(package));
        EXPECT_FALSE(Exists(kTemp + L"NetFx20SP2_x86.exe"));
        const std::string logged = log.Take();
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
}

}  // namespace
