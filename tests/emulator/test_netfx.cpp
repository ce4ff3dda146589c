// The .NET worker with the stand-in installer packages: installed, cancelled
// by the user, a package without the installer, and one cut short.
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
        size_t cut = 0;      // bytes taken off the package's end
        bool fetchedAgain = true;
    } const cases[] = {
        {"installer creates the v4 key", Env(L"EMU_PACKAGES") + L"\\net.rar", true, "no time limit"},
        {"user cancels the installer", Env(L"EMU_PACKAGES") + L"\\net_cancel.rar", false, "exit code 1602"},
        {"package without the installer", Env(L"EMU_FIXTURES") + L"\\net_without_installer.rar", false,
         "NetFx20SP2_x86.exe: not started (error 2, tried twice)"},
        {"package cut short, fetched once already", Env(L"EMU_PACKAGES") + L"\\net.rar", false,
         "the package failed its check", 100},
        {"package cut short: left to be fetched again", Env(L"EMU_PACKAGES") + L"\\net.rar", false,
         "the package failed its check", 100, false},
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
        host.context.Progress = 20;
        host.bar = 20;
        // The handed-in work (the tool's fetch in the setup) runs once, before the stage ends; a
        // package left to be fetched again runs nothing.
        std::vector<std::vector<std::wstring>> eventsWhenHandedIn;
        EXPECT_EQ(InstallNetFx(host, !c.fetchedAgain,
                               [&](InstallContext& ctx) {
                                   EXPECT_EQ(&ctx, &host.context);
                                   eventsWhenHandedIn.push_back(host.events);
                               }),
                  c.fetchedAgain);

        EXPECT_EQ(IsNetFxInstalled(), c.installed);
        const std::vector<std::wstring> installed = {L"progress:30", L"finished:2601"}, failed = {L"failure:用户取消"};
        EXPECT_EQ(host.events, c.installed ? installed : c.fetchedAgain ? failed : std::vector<std::wstring>{});
        EXPECT_EQ(eventsWhenHandedIn.size(), c.fetchedAgain ? 1u : 0u);
        if (!eventsWhenHandedIn.empty()) EXPECT_TRUE(eventsWhenHandedIn[0].empty());
        EXPECT_FALSE(Exists(package));
        EXPECT_FALSE(Exists(kTemp + L"NetFx20SP2_x86.exe"));
        const std::string logged = log.Take();
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
}

}  // namespace
