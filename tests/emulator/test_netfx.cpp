// The .NET worker with the stand-in installer packages: installed, cancelled
// by the user, and a package without the installer.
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
    } const cases[] = {
        {"installer creates the v4 key", Env(L"EMU_PACKAGES") + L"\\net.rar", true, "no time limit"},
        {"user cancels the installer", Env(L"EMU_PACKAGES") + L"\\net_cancel.rar", false, "exit code 1602"},
        {"package without the installer", Env(L"EMU_FIXTURES") + L"\\net_without_installer.rar", false,
         "cannot start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteNetKeys();
        RemoveTree(L"C:\\emutest\\nettemp");
        MakeFolders(kTemp);
        const std::wstring package = kTemp + L"NetFx20SP2_x86.rar";
        ASSERT_TRUE(CopyFileW(c.package.c_str(), package.c_str(), FALSE));

        FakeStageHost host;
        host.context.TempFolder = kTemp;
        host.context.NetFxPackagePath = package;
        host.context.Progress = 20;
        host.bar = 20;
        // The handed-in work (the tool's fetch in the setup) runs once, before the stage ends.
        std::vector<std::vector<std::wstring>> eventsWhenHandedIn;
        InstallNetFx(host, [&](InstallContext& ctx) {
            EXPECT_EQ(&ctx, &host.context);
            eventsWhenHandedIn.push_back(host.events);
        });

        EXPECT_EQ(IsNetFxInstalled(), c.installed);
        const std::vector<std::wstring> installed = {L"progress:30", L"finished:2601"}, failed = {L"failure:用户取消"};
        EXPECT_EQ(host.events, c.installed ? installed : failed);
        EXPECT_EQ(eventsWhenHandedIn, std::vector<std::vector<std::wstring>>(1));
        EXPECT_FALSE(Exists(package));
        EXPECT_FALSE(Exists(kTemp + L"NetFx20SP2_x86.exe"));
        const std::string logged = log.Take();
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
}

}  // namespace
