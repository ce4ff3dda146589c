// The install flow without a window: every stage, the bar's shares, every
// ending and every package fetched again, driven message by message.
#include "flow/InstallFlow.h"
#include "support/FakeStageHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The modules as the flow sees them: each call is recorded in the host's
// events, in order with the window's. A download of a file that is "already
// there" completes inside the call, as the real one does.
class FakeSteps final : public FlowSteps {
public:
    explicit FakeSteps(FakeStageHost& host) : host_(host) {}

    InstallFlow* flow = nullptr;
    bool netFxPresent = true;
    std::vector<bool> detections;            // answers in order; then yes
    std::wstring drive = L"C:";
    std::set<std::wstring> alreadyThere;     // URLs whose file is in TEMP
    std::vector<bool> apkSound;              // StartApkInstall's checks in order; then sound
    std::vector<PackageCheck> hashChecks;    // CheckDownloaded's answers in order; then NoHash
    // What each stage saw when its worker or job was started.
    std::vector<std::wstring> seenAtStart;

    bool NetFxPresent() override { return netFxPresent; }
    void StartToolAcquisition() override { Record(L"tool"); }
    void StartDownload(const std::wstring& url, ProgressMessage done, std::wstring* localPath, int weight) override {
        InstallContext& ctx = host_.context;
        *localPath = L"T\\" + url;
        const std::wstring what = L"download " + url + L" " + std::to_wstring(weight);
        if (alreadyThere.count(url)) {
            Record(what);
            ctx.Progress = host_.ProgressBarValue() + weight;
            host_.SetProgress(ctx.Progress);
            ctx.DownloadRunning = 0;
            flow->Handle(done);
            return;
        }
        ctx.DownloadRunning = 1;
        running_ = {done, weight};
        Record(what);
    }
    PackageCheck CheckDownloaded(FlowPackage) override {
        if (hashChecks.empty()) return PackageCheck::NoHash;
        const PackageCheck answer = hashChecks.front();
        hashChecks.erase(hashChecks.begin());
        if (answer == PackageCheck::Damaged) host_.events.push_back(L"hash mismatch");
        return answer;
    }
    void StartNetFxInstall(bool mayFetchAgain) override {
        Record(std::wstring(L"netfx install") + (mayFetchAgain ? L"" : L", last chance"));
    }
    bool DetectEmulator() override {
        host_.events.push_back(L"detect");
        if (detections.empty()) return true;
        const bool answer = detections.front();
        detections.erase(detections.begin());
        return answer;
    }
    void RemoveLeftoverPlayerPackage() override { host_.events.push_back(L"leftover player package removed"); }
    void CheckDiskSpace() override { host_.context.InstallDrive = drive; }
    void StartEmulatorInstall() override { Record(L"emulator install"); }
    bool StartApkInstall(bool mayFetchAgain) override {
        Record(std::wstring(L"apk install") + (mayFetchAgain ? L"" : L", last chance"));
        const bool sound = apkSound.empty() || apkSound.front();
        if (!apkSound.empty()) apkSound.erase(apkSound.begin());
        return sound || !mayFetchAgain;
    }
    void DeletePackage(const std::wstring& path) override { host_.events.push_back(L"delete " + path); }
    void CreateShortcut() override { host_.events.push_back(L"shortcut"); }
    void SelectPage(int page) override { host_.events.push_back(L"page " + std::to_wstring(page)); }
    void Log(const wchar_t* category, const std::wstring& text) override {
        host_.events.push_back(std::wstring(category) + L"] " + text);
    }

    // The running job ends: its share is added, then its message handled.
    void CompleteDownload() {
        ASSERT_NE(host_.context.DownloadRunning, 0) << "no download runs";
        InstallContext& ctx = host_.context;
        ctx.Progress += running_.weight;
        host_.SetProgress(ctx.Progress);
        flow->Handle(running_.done);
    }

private:
    // With the running flags as the window would read them right then.
    void Record(const std::wstring& what) {
        const InstallContext& ctx = host_.context;
        std::wstring flags;
        if (ctx.NetFxDownloading() || ctx.PlayerDownloading() || ctx.ApkDownloading()) flags += L" downloading";
        if (ctx.PlayerInstalling() || ctx.ApkInstalling()) flags += L" installing";
        host_.events.push_back(what);
        seenAtStart.push_back(what + L" in " + InstallStageName(ctx.Stage) + flags);
    }

    struct Job {
        ProgressMessage done = ProgressMessage::RuntimeReady;
        int weight = 0;
    };
    FakeStageHost& host_;
    Job running_;
};

// One run: the window, the modules and the flow between them.
struct FlowRun {
    FakeStageHost host;
    FakeSteps steps{host};
    InstallFlow flow{host, steps};

    FlowRun() {
        steps.flow = &flow;
        host.context.ApkUrl = L"game.apk";
        host.context.PlayerUrl = L"player.rar";
        host.context.NetFxUrl = L"net.rar";
        host.context.ShortName = L"星港";
    }
    InstallContext& Ctx() { return host.context; }

    // The workers' ends, as their messages arrive.
    void NetFxInstalled() {  // the worker adds its 10 before it hands over
        Ctx().Progress += 10;
        host.SetProgress(Ctx().Progress);
        flow.Handle(ProgressMessage::RuntimeReady);
    }
    void PlayerInstalled(PlayerInstallResult end) {
        Ctx().PlayerInstallEnd = end;
        flow.Handle(ProgressMessage::PlayerInstalled);
    }

    // The events that start with one of the prefixes, in order.
    std::vector<std::wstring> Only(std::initializer_list<const wchar_t*> prefixes, size_t from = 0) const {
        std::vector<std::wstring> out;
        for (size_t i = from; i < host.events.size(); ++i)
            for (const wchar_t* p : prefixes)
                if (host.events[i].rfind(p, 0) == 0) {
                    out.push_back(host.events[i]);
                    break;
                }
        return out;
    }
    std::vector<std::wstring> Stages() const {
        std::vector<std::wstring> out;
        for (const std::wstring& e : Only({L"stage] "})) out.push_back(e.substr(7));
        return out;
    }
    std::vector<std::wstring> Since(size_t from) const {
        return std::vector<std::wstring>(host.events.begin() + from, host.events.end());
    }
};

using Events = std::vector<std::wstring>;

TEST(InstallFlow, EveryRoadToTheFinishPageWithItsStagesAndShares) {
    struct Case {
        const char* what;
        bool netFxPresent, playerPresent;
        Events stages;
        Events bar;
    };
    const Case cases[] = {
        {"everything present", true, true,
         {L"StageStart", L"StageToolAcquire", L"StagePlayerCheck", L"StageApkDownload", L"StageApkInstall",
          L"StageFinished"},
         {L"progress:10", L"progress:70", L"progress:100"}},
        {"emulator missing", true, false,
         {L"StageStart", L"StageToolAcquire", L"StagePlayerCheck", L"StagePlayerDownload", L"StagePlayerInstall",
          L"StageApkDownload", L"StageApkInstall", L"StageFinished"},
         {L"progress:10", L"progress:70", L"progress:100"}},
        {".NET missing: the bar ends at 110", false, false,
         {L"StageStart", L"StageNetFxDownload", L"StageNetFxInstall", L"StagePlayerCheck", L"StagePlayerDownload",
          L"StagePlayerInstall", L"StageApkDownload", L"StageApkInstall", L"StageFinished"},
         {L"progress:10", L"progress:20", L"progress:80", L"progress:110"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.steps.netFxPresent = c.netFxPresent;
        run.steps.detections = {c.playerPresent};

        run.flow.Start();
        if (!c.netFxPresent) {
            run.steps.CompleteDownload();
            run.NetFxInstalled();
        } else {
            run.flow.Handle(ProgressMessage::RuntimeReady);
        }
        if (!c.playerPresent) {
            run.steps.CompleteDownload();
            run.PlayerInstalled(PlayerInstallResult::Registered);
        }
        run.steps.CompleteDownload();
        run.flow.Handle(ProgressMessage::ApkInstalled);

        EXPECT_EQ(run.Stages(), c.stages);
        EXPECT_EQ(run.Only({L"progress:"}), c.bar);
        EXPECT_TRUE(run.Ctx().Finished());
        EXPECT_EQ(run.Only({L"shortcut", L"page"}), (Events{L"shortcut", L"page 2"}));
        // The emulator package goes once the APK download has started, and only when it was downloaded.
        const Events deleted = run.Only({L"delete", L"download game.apk"});
        const Events expected = c.playerPresent ? Events{L"download game.apk 30"}
                                                : Events{L"download game.apk 30", L"delete T\\player.rar"};
        EXPECT_EQ(deleted, expected);
        // A present emulator needs no package: one a stopped run left goes.
        EXPECT_EQ(run.Only({L"leftover"}).size(), c.playerPresent ? 1u : 0u);
    }
}

// Each worker or job starts in its own stage, so that the window's questions
// (downloading? installing?) have the right answer while it runs.
TEST(InstallFlow, EachWorkerRunsInItsStageWithTheWindowsFlagsSet) {
    FlowRun run;
    run.steps.netFxPresent = false;
    run.steps.detections = {false};
    run.flow.Start();
    run.steps.CompleteDownload();
    run.NetFxInstalled();
    run.steps.CompleteDownload();
    run.PlayerInstalled(PlayerInstallResult::Registered);
    run.steps.CompleteDownload();
    EXPECT_EQ(run.steps.seenAtStart, (Events{
                                         L"download net.rar 10 in StageNetFxDownload downloading",
                                         L"netfx install in StageNetFxInstall",
                                         L"download player.rar 60 in StagePlayerDownload downloading",
                                         L"emulator install in StagePlayerInstall installing",
                                         L"download game.apk 30 in StageApkDownload downloading",
                                         L"apk install in StageApkInstall installing",
                                     }));
    run.flow.Handle(ProgressMessage::ApkInstalled);
    const InstallContext& ctx = run.Ctx();
    EXPECT_FALSE(ctx.ApkInstalling() || ctx.PlayerInstalling() || ctx.ApkDownloading());
}

TEST(InstallFlow, AJobThatGivesUpLeavesTheRunInItsStageWithNothingRunning) {
    FlowRun run;
    run.steps.detections = {false};
    run.flow.Start();
    run.flow.Handle(ProgressMessage::RuntimeReady);
    ASSERT_TRUE(run.Ctx().PlayerDownloading());
    run.Ctx().DownloadRunning = 0;  // the job's failure box was shown
    EXPECT_EQ(run.flow.Stage(), InstallStage::StagePlayerDownload);
    EXPECT_FALSE(run.Ctx().PlayerDownloading());
    EXPECT_FALSE(run.Ctx().PlayerInstalling());
}

TEST(InstallFlow, EveryFileAlreadyInTempRunsTheChainNestedWithEveryShare) {
    FlowRun run;
    run.steps.netFxPresent = false;
    run.steps.detections = {false};
    run.steps.alreadyThere = {L"net.rar", L"player.rar", L"game.apk"};
    run.flow.Start();  // the .NET installation is a worker: the chain waits for it
    EXPECT_EQ(run.flow.Stage(), InstallStage::StageNetFxInstall);
    run.NetFxInstalled();  // the emulator package is there: its installation is a worker too
    EXPECT_EQ(run.flow.Stage(), InstallStage::StagePlayerInstall);
    run.PlayerInstalled(PlayerInstallResult::Registered);  // the APK is there: straight to its installation
    EXPECT_EQ(run.flow.Stage(), InstallStage::StageApkInstall);
    EXPECT_EQ(run.Ctx().DownloadRunning, 0);
    EXPECT_EQ(run.Only({L"progress:"}), (Events{L"progress:10", L"progress:20", L"progress:80", L"progress:110"}));
}

// The emulator has been downloaded (bar at 70) and its worker is running.
void ToEmulatorInstall(FlowRun& run) {
    run.steps.detections = {false, false};
    run.flow.Start();
    run.flow.Handle(ProgressMessage::RuntimeReady);
    run.steps.CompleteDownload();
}

TEST(InstallFlow, EachEndingShowsItsBoxAndTheFailurePageAndNothingFollows) {
    const std::wstring diskBox = L"box:警告:安装失败,磁盘空间不足，请清理磁盘!";
    struct Case {
        const char* what;
        void (*reach)(FlowRun&);  // drives the run up to its failure
        void (*fail)(FlowRun&);
        Events ending;        // what follows from the failure on
    };
    const Case cases[] = {
        {"no reply from the server", [](FlowRun& r) { r.Ctx().ApkUrl.clear(); }, [](FlowRun& r) { r.flow.Start(); },
         {L"stage] StageStart", L"box:警告:安装失败,无网络响应或者错误的应用ID!", L"page 3"}},
        {"no drive with enough space",
         [](FlowRun& r) {
             r.steps.drive.clear();
             r.steps.detections = {false};
             r.flow.Start();
             r.flow.Handle(ProgressMessage::RuntimeReady);
         },
         [](FlowRun& r) { r.steps.CompleteDownload(); }, {L"progress:70", diskBox, L"page 3"}},
        {"the disk filled up while unpacking", ToEmulatorInstall,
         [](FlowRun& r) { r.PlayerInstalled(PlayerInstallResult::DiskFull); },
         {L"stage] StageFailed", diskBox, L"page 3"}},
        {"the emulator installation failed", ToEmulatorInstall,
         [](FlowRun& r) { r.PlayerInstalled(PlayerInstallResult::Failed); }, {L"failure:引擎安装失败"}},
        {"the emulator is not usable afterwards", ToEmulatorInstall,
         [](FlowRun& r) { r.PlayerInstalled(PlayerInstallResult::Registered); }, {L"detect", L"failure:引擎安装失败"}},
        {"the emulator package failed its check a second time",
         [](FlowRun& r) {
             ToEmulatorInstall(r);
             r.PlayerInstalled(PlayerInstallResult::PackageDamaged);
             r.steps.CompleteDownload();
         },
         [](FlowRun& r) { r.PlayerInstalled(PlayerInstallResult::PackageDamaged); }, {L"failure:引擎安装失败"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        c.reach(run);
        const size_t from = run.host.events.size();
        c.fail(run);
        EXPECT_EQ(run.Since(from), c.ending);
        EXPECT_EQ(run.flow.Stage(), InstallStage::StageFailed);
        EXPECT_FALSE(run.Ctx().PlayerInstalling() || run.Ctx().Finished());

        // A worker that still reports afterwards starts nothing.
        const size_t after = run.host.events.size();
        run.flow.Handle(ProgressMessage::PlayerInstalled);
        run.flow.Handle(ProgressMessage::ApkInstalled);
        EXPECT_EQ(run.Since(after), (Events{L"stage] ignored after the failure", L"stage] ignored after the failure"}));
        EXPECT_FALSE(run.Ctx().Finished());
    }
}

TEST(InstallFlow, APackageThatFailsItsCheckIsFetchedOnceMoreWithItsShareTakenOff) {
    struct Case {
        const char* what;
        void (*reach)(FlowRun&);
        void (*fail)(FlowRun&);   // the check fails; the package is fetched again
        Events refetch;       // what the failure brings, up to the new download
        Events second;        // the stage again once the package is back
    };
    const Case cases[] = {
        {".NET package",
         [](FlowRun& r) {
             r.steps.netFxPresent = false;
             r.flow.Start();
             r.steps.CompleteDownload();  // bar 10
         },
         [](FlowRun& r) { r.flow.Handle(ProgressMessage::NetFxDownloaded); },  // handed back by its worker
         {L"progress:0", L"netfx] fetching the .NET package again", L"download net.rar 10"},
         {L"progress:10", L"stage] StageNetFxInstall", L"netfx install, last chance"}},
        {"emulator package", ToEmulatorInstall,
         [](FlowRun& r) { r.PlayerInstalled(PlayerInstallResult::PackageDamaged); },
         {L"progress:10", L"emulator] fetching the emulator package again", L"download player.rar 60"},
         {L"progress:70", L"stage] StagePlayerInstall", L"emulator install"}},
        {"APK",
         [](FlowRun& r) {
             r.steps.apkSound = {false};
             r.flow.Start();
             r.flow.Handle(ProgressMessage::RuntimeReady);
         },
         [](FlowRun& r) { r.steps.CompleteDownload(); },  // bar 100, then the APK's check fails
         {L"progress:100", L"stage] StageApkInstall", L"apk install", L"progress:70", L"download game.apk 30"},
         {L"progress:100", L"stage] StageApkInstall", L"apk install, last chance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        c.reach(run);
        size_t from = run.host.events.size();
        c.fail(run);
        EXPECT_EQ(run.Since(from), c.refetch);
        from = run.host.events.size();
        run.steps.CompleteDownload();
        EXPECT_EQ(run.Since(from), c.second);
    }
}

// Another package's failed check still gets its own second fetch, and a
// package fetched again that now passes goes on to the finish.
TEST(InstallFlow, EachPackageHasItsOwnSecondFetch) {
    FlowRun run;
    run.steps.apkSound = {false};
    ToEmulatorInstall(run);
    run.steps.detections = {true};
    run.PlayerInstalled(PlayerInstallResult::PackageDamaged);
    run.steps.CompleteDownload();
    run.PlayerInstalled(PlayerInstallResult::Registered);
    run.steps.CompleteDownload();  // the APK fails its check: fetched again
    run.steps.CompleteDownload();
    run.flow.Handle(ProgressMessage::ApkInstalled);
    EXPECT_TRUE(run.Ctx().Finished());
    EXPECT_EQ(run.Only({L"download", L"emulator install", L"apk install"}),
              (Events{L"download player.rar 60", L"emulator install", L"download player.rar 60", L"emulator install",
                      L"download game.apk 30", L"apk install", L"download game.apk 30",
                      L"apk install, last chance"}));
    EXPECT_EQ(run.Only({L"progress:"}).back(), L"progress:100");
}

// A package that does not match the reply's hash never reaches its stage: it
// is fetched again once, a second mismatch ends the run with the damaged-file
// box; a package fetched again for its hash has had its second chance.
TEST(InstallFlow, APackageThatMissesItsHashIsFetchedOnceMoreThenEndsTheRun) {
    const std::wstring damaged = L"failure:警告:" + std::wstring(kDamagedFileText);
    struct Case {
        const char* what;
        bool netFxPresent, playerPresent;
        std::vector<PackageCheck> checks;
        Events after;  // from the first completed download on
    };
    const Case cases[] = {
        {".NET package, twice", false, true, {PackageCheck::Damaged, PackageCheck::Damaged},
         {L"progress:10", L"hash mismatch", L"progress:0", L"download net.rar 10", L"progress:10", L"hash mismatch",
          damaged}},
        {"emulator package, then it matches", true, false, {PackageCheck::Damaged, PackageCheck::Matches},
         {L"progress:70", L"hash mismatch", L"progress:10", L"download player.rar 60", L"progress:70",
          L"stage] StagePlayerInstall", L"emulator install"}},
        {"APK, twice", true, true, {PackageCheck::Damaged, PackageCheck::Damaged},
         {L"progress:100", L"hash mismatch", L"progress:70", L"download game.apk 30", L"progress:100",
          L"hash mismatch", damaged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.steps.netFxPresent = c.netFxPresent;
        run.steps.detections = {c.playerPresent};
        run.steps.hashChecks = c.checks;
        run.flow.Start();
        if (c.netFxPresent) run.flow.Handle(ProgressMessage::RuntimeReady);
        const size_t from = run.host.events.size();
        run.steps.CompleteDownload();
        run.steps.CompleteDownload();
        EXPECT_EQ(run.Since(from), c.after);
        const bool ended = c.checks.back() == PackageCheck::Damaged;
        EXPECT_EQ(run.flow.Stage(), ended ? InstallStage::StageFailed : InstallStage::StagePlayerInstall);
        if (!ended) {
            EXPECT_TRUE(run.Ctx().PlayerPackageVerified);
            // The package matched, but its unpacking check fails: no third fetch.
            run.PlayerInstalled(PlayerInstallResult::PackageDamaged);
            EXPECT_EQ(run.host.events.back(), L"failure:引擎安装失败");
        }
    }
}

}  // namespace
