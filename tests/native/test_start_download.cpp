// Starting a download, driven through a fake window and a fake system.
#include "download/StartDownload.h"
#include "support/FakeStageHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

class FakeLauncher final : public DownloadLauncher {
public:
    std::set<std::wstring> files;
    std::vector<std::unique_ptr<DownloadJob>> launched;
    bool canLaunch = true;

    bool FileExists(const std::wstring& path) override { return files.count(path) != 0; }
    bool Launch(std::unique_ptr<DownloadJob> job) override {
        if (!canLaunch) return false;
        launched.push_back(std::move(job));
        return true;
    }
};

struct Fixture {
    std::shared_ptr<FakeStageHost> host = std::make_shared<FakeStageHost>();
    FakeLauncher launcher;
    volatile long started = 7;  // neither 0 nor 1, so every path must set it
    std::wstring local;

    Fixture() { host->context.TempFolder = L"C:\\Temp\\"; }
    void Start(const std::wstring& url, int weight = 30) {
        StartDownload(host, url, &started, ProgressMessage::ApkDownloaded, &local, weight, launcher);
    }
};

}  // namespace

TEST(StartDownload, FileAlreadyThereAddsTheWeightAndHandsOverAtOnce) {
    Fixture f;
    f.host->bar = 70;
    f.host->context.Progress = 3;  // the base follows the bar, not the old base
    f.launcher.files.insert(L"C:\\Temp\\game.apk");
    bool nested = false;
    f.host->onFinished = [&](ProgressMessage) { nested = f.host->context.Progress == 100; };

    f.Start(L"http://h/files/game.apk");

    EXPECT_EQ(f.local, L"C:\\Temp\\game.apk");
    EXPECT_EQ(f.started, 0);
    EXPECT_TRUE(f.launcher.launched.empty()) << "no worker for a file that is there";
    EXPECT_EQ(f.host->context.Progress, 100);
    EXPECT_EQ(f.host->events, (std::vector<std::wstring>{L"progress:100", L"finished:5524"}));
    EXPECT_TRUE(nested) << "the next stage sees the new base";
}

TEST(StartDownload, MissingFileStartsOneWorkerWithTheJob) {
    Fixture f;
    f.Start(L"http://h/get.php?id=7", 60);

    EXPECT_EQ(f.started, 1);
    EXPECT_EQ(f.local, L"C:\\Temp\\get.php_id=7");
    ASSERT_EQ(f.launcher.launched.size(), 1u);
    const DownloadJob& job = *f.launcher.launched[0];
    EXPECT_EQ(job.url, L"http://h/get.php?id=7");
    EXPECT_EQ(job.TargetPath(), f.local);
    EXPECT_EQ(job.weight, 60);
    EXPECT_EQ(job.completionMessage, ProgressMessage::ApkDownloaded);
    EXPECT_EQ(job.host.get(), f.host.get()) << "the worker keeps the host it was started with";
    EXPECT_TRUE(f.host->events.empty()) << "nothing shown until the worker runs";
}

TEST(StartDownload, FailuresEndTheRunWithTheWarning) {
    struct Case {
        const char* what;
        const wchar_t* url;
        bool canLaunch;
    };
    const Case cases[] = {
        {"URL ending in a slash", L"http://h/files/", true},
        {"URL whose name is a device", L"http://h/files/CON", true},
        {"no worker could be started", L"http://h/files/game.apk", false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.launcher.canLaunch = c.canLaunch;
        f.Start(c.url);
        EXPECT_EQ(f.started, 0) << c.what;
        EXPECT_EQ(f.host->events, (std::vector<std::wstring>{L"failure:警告"})) << c.what;
    }
}
