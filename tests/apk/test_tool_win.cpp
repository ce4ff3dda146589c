// The packaging tool's package from the local distribution server (started
// around this program by tests/net/run_with_server.sh): unpacked when the tool
// is missing, the countdown while transfers break, and the end of the run
// when the server keeps answering with an error.
#include <winsock2.h>  // before anything that pulls in windows.h, or mingw warns

#include "ApkTestSupport.h"
#include "support/ServerControl.h"
#include "support/ShortPauses.h"
#include "apk/ToolAcquire.h"
#include "net/FileRecords.h"
#include "net/HttpClient.h"
#include "net/PackageCheck.h"

#include <gtest/gtest.h>

#include <memory>

using namespace apktest;
using namespace testsupport;

namespace {
// The path the package is fetched from; SetUp serves it from DISTSERVER_ROOT\soft\aapt.rar.
const wchar_t kServedPath[] = L"/files/soft/aapt.rar";

class ToolAcquireTest : public ::testing::Test {
protected:
    // Needs the distribution server, resets its settings and clears the package's hit count. The
    // package is copied into the served folder each time because one test serves a cut copy, and a
    // new RecordingHost gets an IconFolder below the test folder.
    void SetUp() override {
        ASSERT_FALSE(ServerUrl().empty()) << "run through tests/net/run_with_server.sh";
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        Control(L"reset=1");
        // Reading the count with true also clears it: the last test expects one hit after its
        // first fetch and one again after a second.
        Hits(kServedPath, true);
        package_ = ReadFile(BuildPath(L"APK_TOOL_PACKAGE"));
        ASSERT_FALSE(package_.empty());
        const std::wstring served = BuildPath(L"DISTSERVER_ROOT") + L"\\soft";
        MakeFolder(served);
        WriteFile(served + L"\\aapt.rar", package_);
        host_ = std::make_shared<RecordingHost>();
        host_->context.IconFolder = TestFolder() + L"\\apkico";
    }
    void TearDown() override { WSACleanup(); }

    std::wstring Url() const { return ServerUrl() + kServedPath; }
    std::wstring Tool() const { return host_->context.IconFolder + L"\\apptool\\aapt.exe"; }
    std::wstring Package() const { return host_->context.IconFolder + L"\\aapt.rar"; }
    // Starts the acquisition for the host and waits up to 60 s for its end event, printing what
    // the host recorded on a timeout.
    void Acquire() {
        StartToolAcquisition(host_, Url());
        ASSERT_TRUE(host_->WaitForEnd(60000)) << host_->Dump();
    }

    std::string package_;
    std::shared_ptr<RecordingHost> host_;
};

// Every run ends with this event; kDone adds the outcome of a run that got the tool.
const std::wstring kReady = L"finished:2601";
const std::wstring kDone = kReady + L" Done";

// What each failed transfer shows: three countdown messages a second apart, then the message shown
// as the fetch starts again.
const std::vector<std::wstring> kCountdown = {
    L"status:解析工具下载失败，3秒后重试", L"status:解析工具下载失败，2秒后重试",
    L"status:解析工具下载失败，1秒后重试", L"status:正在下载解析工具..."};

}  // namespace

TEST_F(ToolAcquireTest, PresentToolIsUsedOnlyAsItWasUnpacked) {
    // The tool runs elevated from a folder of its own: what is there must be
    // what its package put there.
    struct Case { const char* what; bool recorded; const char* change; int hits; };
    const Case cases[] = {
        {"recorded when unpacked", true, nullptr, 0},
        {"the program's output beside it", true, "info", 0},
        {"no record", false, nullptr, 1},
        {"a library planted beside it", true, "version.dll", 1},
    };
    const std::wstring icons = host_->context.IconFolder;
    // The tool is reused without a fetch only when its folder matches the record made when it was
    // unpacked, the extra "info" file allowed; with no record or a planted library, the package is
    // fetched once and the real tool overwrites the written text.
    for (const Case& c : cases) {
        ClearRecordedFolder(icons + L"\\apptool");
        MakeFolder(icons + L"\\apptool");
        WriteFile(Tool(), "a tool from an earlier run");
        if (c.recorded) {
            ASSERT_TRUE(RecordFolder(icons + L"\\apptool"));
        }
        if (c.change) WriteFile(icons + L"\\apptool\\" + Widen(c.change), "x");
        // A new host each round, since a host keeps every event it has recorded.
        host_ = std::make_shared<RecordingHost>();
        host_->context.IconFolder = icons;
        Acquire();
        EXPECT_EQ(host_->Events(), std::vector<std::wstring>{kDone}) << c.what;
        EXPECT_EQ(Hits(kServedPath, true), c.hits) << c.what;
        EXPECT_EQ(ReadFile(Tool()), c.hits ? ReadFile(BuildPath(L"APK_TOOL_EXE")) : "a tool from an earlier run")
            << c.what;
    }
}

TEST_F(ToolAcquireTest, APackageThatFailsItsHashIsNeverUnpacked) {
    const std::wstring good = FileSha256Text(BuildPath(L"APK_TOOL_PACKAGE"));
    ASSERT_EQ(good.size(), 64u);
    std::wstring bad = good;
    // Changes only the last hex digit, so the hash keeps its 64-character form but cannot match.
    bad[63] = bad[63] == L'0' ? L'1' : L'0';
    host_->context.ToolSha256 = bad;
    Acquire();
    EXPECT_EQ(host_->Events(), std::vector<std::wstring>{kReady + L" PackageDamaged(Tool,Hash)"});
    EXPECT_EQ(Hits(kServedPath, true), 1) << "the flow decides about a second fetch";
    EXPECT_FALSE(Exists(Tool()));
    EXPECT_FALSE(Exists(Package()));

    // With the right hash and a new host over the same folder, the same package unpacks and the
    // run ends in Done.
    host_ = std::make_shared<RecordingHost>();
    host_->context.IconFolder = TestFolder() + L"\\apkico";
    host_->context.ToolSha256 = good;
    Acquire();
    EXPECT_EQ(host_->Events(), std::vector<std::wstring>{kDone});
    EXPECT_EQ(ReadFile(Tool()), ReadFile(BuildPath(L"APK_TOOL_EXE")));
}

TEST_F(ToolAcquireTest, MissingToolIsFetchedOverAnOldPackageAndUnpacked) {
    MakeFolder(host_->context.IconFolder);
    // A package already on disk does not stop the fetch when the tool is missing; the served one
    // overwrites it.
    WriteFile(Package(), "an old, broken package");
    Acquire();
    EXPECT_EQ(host_->Events(), std::vector<std::wstring>{kDone});
    EXPECT_EQ(ReadFile(Package()), package_) << "the package stays, the new one";
    EXPECT_EQ(ReadFile(Tool()), ReadFile(BuildPath(L"APK_TOOL_EXE")));
}

TEST_F(ToolAcquireTest, PackageThatFailsItsTestIsDeletedAndReported) {
    // Serves only the first half of the package, which downloads in full but fails the archive's
    // test.
    WriteFile(BuildPath(L"DISTSERVER_ROOT") + L"\\soft\\aapt.rar", package_.substr(0, package_.size() / 2));
    Acquire();
    EXPECT_EQ(host_->Events(), std::vector<std::wstring>{kReady + L" PackageDamaged(Tool,Content)"});
    EXPECT_FALSE(Exists(Package()));
    EXPECT_FALSE(Exists(Tool()));
}

TEST_F(ToolAcquireTest, BrokenTransfersCountDownUntilTheToolArrives) {
    // The server breaks the first two transfers after 100 bytes and answers the third in full,
    // giving two whole countdowns before Done.
    Control(std::wstring(L"path=") + kServedPath + L"&drop_after=100&count=2");
    // Discards pauses recorded before this run, so the count below covers it alone.
    TakePauses();
    Acquire();
    std::vector<std::wstring> expected = kCountdown;
    expected.insert(expected.end(), kCountdown.begin(), kCountdown.end());
    expected.push_back(kDone);
    EXPECT_EQ(host_->Events(), expected) << host_->Dump();
    EXPECT_EQ(TakePauses(), std::vector<unsigned long>(6, 1000)) << "each countdown waits 3 s in 1 s steps";
    EXPECT_TRUE(Exists(Tool()));
}

TEST_F(ToolAcquireTest, ThreeErrorAnswersEndTheRun) {
    // Every request gets 404: three tries with a countdown between each pair, then the run ends
    // without the tool.
    Control(std::wstring(L"path=") + kServedPath + L"&status=404");
    Acquire();
    std::vector<std::wstring> expected = kCountdown;
    expected.insert(expected.end(), kCountdown.begin(), kCountdown.end());
    expected.push_back(kReady + L" ToolNotObtained");
    EXPECT_EQ(host_->Events(), expected) << host_->Dump();
    EXPECT_EQ(Hits(kServedPath, true), 3);
    EXPECT_FALSE(Exists(Tool()));
}

// While .NET installs, the package is fetched quietly; the stage that follows
// checks and unpacks it without fetching it again.
TEST_F(ToolAcquireTest, ThePackageFetchedWhileNetFxInstallsIsUsedByTheNextStage) {
    // Fetches the package without showing anything and marks the context, leaving checking and
    // unpacking to the stage.
    PrefetchPackagingTool(host_->context, Url());
    EXPECT_EQ(ReadFile(Package()), package_);
    EXPECT_TRUE(host_->context.ToolPackageFetched);
    EXPECT_FALSE(Exists(Tool())) << "unpacked by the stage, after its checks";
    EXPECT_TRUE(host_->Events().empty()) << "nothing shown";
    Acquire();
    EXPECT_EQ(host_->Events(), std::vector<std::wstring>{kDone});
    EXPECT_EQ(Hits(kServedPath, true), 1) << "fetched once";
    EXPECT_EQ(ReadFile(Tool()), ReadFile(BuildPath(L"APK_TOOL_EXE")));

    // A separate context against a server answering 500: prefetching tries once and leaves
    // ToolPackageFetched false.
    InstallContext failing;
    failing.IconFolder = TestFolder() + L"\\failing";
    Control(std::wstring(L"path=") + kServedPath + L"&status=500");
    PrefetchPackagingTool(failing, Url());
    EXPECT_EQ(Hits(kServedPath, true), 1) << "one try, no more";
    EXPECT_FALSE(failing.ToolPackageFetched);
}
