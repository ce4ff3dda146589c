// The install flow without a window: every road, the bar's real shares, every
// outcome's ending, the second fetch of every package and the run's result,
// driven report by report.
#include "flow/InstallFlow.h"
#include "support/FakeStageHost.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using S = InstallStage;
using Events = std::vector<std::wstring>;

// The stages' work as the flow sees it: checks answer from a script, workers
// and downloads wait for the test to end them. Every start is recorded with
// the window's flags as they read right then.
class ScriptedSteps final : public FlowSteps {
public:
    explicit ScriptedSteps(FakeStageHost& host) : host_(host) {}

    InstallFlow* flow = nullptr;
    bool netFxPresent = true;
    std::vector<Outcome> detections;        // the emulator check's answers in order; then Done
    std::wstring drive = L"C:";
    std::set<S> alreadyThere;               // downloads whose file is in TEMP (nested completion)
    bool lockFree = true;                   // the shared parts' lock is taken at once (nested completion)
    std::vector<std::wstring> started;      // "StageX downloading|installing"
    int released = 0;                       // calls of ReleaseShared

    std::optional<StageReport> Run(InstallStage stage) override {
        const InstallContext& ctx = host_.context;
        std::wstring flags;
        const bool download = StageRowFor(stage).package != Package::None && stage != S::StageToolAcquire;
        if (download) host_.context.DownloadRunning = 1;
        if (ctx.NetFxDownloading() || ctx.PlayerDownloading() || ctx.ApkDownloading()) flags += L" downloading";
        if (ctx.PlayerInstalling() || ctx.ApkInstalling()) flags += L" installing";
        started.push_back(std::wstring(InstallStageName(stage)) + flags);
        host_.events.push_back(L"run " + std::wstring(InstallStageName(stage)));
        switch (stage) {
        case S::StageStart:
            pending_ = ProgressMessage::StageDone;
            if (lockFree) End();
            return std::nullopt;
        case S::StageNetFxCheck: return StageReport::Of(netFxPresent ? Outcome::Done : Outcome::Absent);
        case S::StagePlayerCheck: {
            if (detections.empty()) return StageReport{};
            const Outcome answer = detections.front();
            detections.erase(detections.begin());
            return StageReport::Of(answer);
        }
        case S::StageDiskCheck:
            host_.context.InstallDrive = drive;
            return StageReport::Of(drive.empty() ? Outcome::NoDiskSpace : Outcome::Done);
        case S::StageFinished: return StageReport{};
        default: break;
        }
        pending_ = StageRowFor(stage).done;
        if (download && alreadyThere.count(stage)) {
            host_.context.DownloadRunning = 0;
            host_.StageFinished(pending_, {});
            flow->Handle(pending_);
        }
        return std::nullopt;
    }

    void ReleaseShared() override {
        ++released;
        host_.events.push_back(L"release");
    }

    // The worker or job that runs ends with its report.
    void End(const StageReport& report = {}) {
        host_.context.Report = report;
        flow->Handle(pending_);
    }

private:
    FakeStageHost& host_;
    ProgressMessage pending_ = ProgressMessage::None;
};

class FakeWindow final : public FlowWindow {
public:
    explicit FakeWindow(FakeStageHost& host) : host_(host) {}
    std::vector<int> answers;  // boxes' answers in order; then 0
    RunResult decided;

    int ShowBox(const std::wstring& text, const std::wstring& caption, unsigned style) override {
        host_.events.push_back(L"box:" + caption + L":" + text + L":" + std::to_wstring(style));
        if (answers.empty()) return 0;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    void SelectPage(int page) override { host_.events.push_back(L"page " + std::to_wstring(page)); }
    void SetBar(int value) override { host_.events.push_back(L"bar " + std::to_wstring(value)); }
    void Log(const wchar_t* category, const std::wstring& text) override {
        host_.events.push_back(std::wstring(category) + L"] " + text);
    }
    void RunDecided(const RunResult& result) override {
        decided = result;
        host_.events.push_back(L"decided");
    }

private:
    FakeStageHost& host_;
};

constexpr int kYes = 6, kNo = 7;

// One run: the window, the stages and the flow between them.
struct FlowRun {
    FakeStageHost host;
    ScriptedSteps steps{host};
    FakeWindow window{host};
    InstallFlow flow{host, steps, window};

    FlowRun() {
        steps.flow = &flow;
        host.onShare = [this](uint64_t done, uint64_t total) { flow.Share(done, total); };
        host.context.ApkUrl = L"game.apk";
        host.context.PlayerUrl = L"player.rar";
        host.context.NetFxUrl = L"net.rar";
        host.context.ShortName = L"星港";
    }
    InstallContext& Ctx() { return host.context; }

    // The events that start with one of the prefixes, in order.
    Events Only(std::initializer_list<const wchar_t*> prefixes, size_t from = 0) const {
        Events out;
        for (size_t i = from; i < host.events.size(); ++i)
            for (const wchar_t* p : prefixes)
                if (host.events[i].rfind(p, 0) == 0) {
                    out.push_back(host.events[i]);
                    break;
                }
        return out;
    }
    Events Stages() const {
        Events out;
        for (const std::wstring& e : Only({L"stage] "})) out.push_back(e.substr(7));
        return out;
    }
    Events Since(size_t from) const { return Events(host.events.begin() + from, host.events.end()); }
    size_t Mark() const { return host.events.size(); }

    // Runs the flow up to `stage` on the road without .NET and without the
    // emulator, every worker ending well.
    void To(InstallStage stage) {
        steps.netFxPresent = false;
        steps.detections = {Outcome::Absent};
        flow.Start();
        while (flow.Stage() != stage && flow.Stage() != S::StageFailed && flow.Stage() != S::StageFinished)
            steps.End();
        ASSERT_EQ(flow.Stage(), stage);
    }
};

const std::wstring kDamagedBox = L"box:警告:安装失败,下载的文件已损坏,请重新安装!:48";
std::wstring FailureBox(const wchar_t* caption) {
    return std::wstring(L"box:") + caption + L":安装失败,请重新安装!:48";
}

TEST(InstallFlow, EveryRoadToTheFinishPageWithItsStagesAndShares) {
    struct Case {
        const char* what;
        bool netFxPresent;
        Outcome emulator;
        Events stages;
        Events bar;
    };
    const Case cases[] = {
        {"everything present", true, Outcome::Done,
         {L"StageStart", L"StageNetFxCheck", L"StageToolAcquire", L"StagePlayerCheck", L"StageApkDownload", L"StageApkInstall",
          L"StageFinished"},
         {L"bar 10", L"bar 70", L"bar 100"}},
        {"emulator missing", true, Outcome::Absent,
         {L"StageStart", L"StageNetFxCheck", L"StageToolAcquire", L"StagePlayerCheck", L"StagePlayerDownload", L"StageDiskCheck",
          L"StagePlayerInstall", L"StageApkDownload", L"StageApkInstall", L"StageFinished"},
         {L"bar 10", L"bar 70", L"bar 100"}},
        {".NET missing: the bar ends at 110", false, Outcome::Absent,
         {L"StageStart", L"StageNetFxCheck", L"StageNetFxDownload", L"StageNetFxInstall", L"StageToolAcquire", L"StagePlayerCheck",
          L"StagePlayerDownload", L"StageDiskCheck", L"StagePlayerInstall", L"StageApkDownload", L"StageApkInstall",
          L"StageFinished"},
         {L"bar 10", L"bar 20", L"bar 80", L"bar 110"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.steps.netFxPresent = c.netFxPresent;
        run.steps.detections = {c.emulator};
        run.flow.Start();
        while (run.flow.Stage() != S::StageFinished) run.steps.End();

        EXPECT_EQ(run.Stages(), c.stages);
        EXPECT_EQ(run.Only({L"bar "}), c.bar);
        EXPECT_TRUE(run.Ctx().Finished());
        EXPECT_EQ(run.Only({L"run StageFinished", L"page"}), (Events{L"run StageFinished", L"page 2"}));
        EXPECT_EQ(run.flow.Result().end, RunState::Finished);
        EXPECT_EQ(run.window.decided.end, RunState::Finished);
        EXPECT_EQ(ExitCodeOf(run.flow.Result()), 0);
    }
}

// The texts each stage shows as it begins, in the window's order, on the
// road that installs everything.
TEST(InstallFlow, EachStageShowsItsTextsAsItBegins) {
    FlowRun run;
    run.To(S::StageFinished);
    const Events texts = run.Only({L"status:", L"hint:", L"hidehint", L"hidespeed", L"run "});
    const std::wstring info = L"#" + std::to_wstring(kHintInfoColor);
    const std::wstring warning = L"#" + std::to_wstring(kHintWarningColor);
    EXPECT_EQ(texts, (Events{
                         L"status:开始检测运行环境,请稍后...", L"hidehint", L"hidespeed", L"run StageStart",
                         L"run StageNetFxCheck",
                         L"hint:友情提示:电脑版引擎运行需要.NET环境，正在下载该环境..." + info,
                         L"run StageNetFxDownload",
                         L"hint:重要提示:电脑版版引擎运行需要.NET环境，请正确安装该环境..." + warning,
                         L"run StageNetFxInstall", L"run StageToolAcquire",
                         L"status:开始检测模拟器环境,请稍后...", L"run StagePlayerCheck",
                         L"hint:友情提示:正在下载电脑版必须的模拟器，请耐心等待..." + info,
                         L"run StagePlayerDownload", L"run StageDiskCheck",
                         L"status:开始安装模拟器,请稍后...",
                         L"hint:重要提示:引擎安装过程中如果杀毒软件误报，请选择允许" + warning,
                         L"run StagePlayerInstall",
                         // Right after the emulator's installation: no status, no trailing dots.
                         L"hint:友情提示:正在下载《星港》游戏文件,请耐心等待" + info, L"run StageApkDownload",
                         L"status:正在安装apk，请稍等...",
                         L"hint:友情提示:apk安装过程中，会预加载模拟器系统，请不要关闭下载器..." + info,
                         L"run StageApkInstall", L"run StageFinished",
                     }));
    // With the emulator present the APK download has its status and the dots.
    FlowRun present;
    present.flow.Start();
    const size_t check = present.Mark();
    present.steps.End();
    EXPECT_EQ(present.Only({L"status:", L"hint:"}, check + 4),
              (Events{L"status:开始下载apk,请稍后...", L"hint:友情提示:正在下载《星港》游戏文件,请耐心等待..." + info}));
}

// Each worker or job starts in its own stage, so that the window's questions
// (downloading? installing?) have the right answer while it runs.
TEST(InstallFlow, EachWorkerRunsInItsStageWithTheWindowsFlagsSet) {
    FlowRun run;
    run.To(S::StageFinished);
    EXPECT_EQ(run.steps.started, (Events{
                                     L"StageStart", L"StageNetFxCheck", L"StageNetFxDownload downloading", L"StageNetFxInstall",
                                     L"StageToolAcquire", L"StagePlayerCheck", L"StagePlayerDownload downloading",
                                     L"StageDiskCheck", L"StagePlayerInstall installing",
                                     L"StageApkDownload downloading", L"StageApkInstall installing",
                                     L"StageFinished",
                                 }));
    const InstallContext& ctx = run.Ctx();
    EXPECT_FALSE(ctx.ApkInstalling() || ctx.PlayerInstalling() || ctx.ApkDownloading());
}

TEST(InstallFlow, EveryFileAlreadyInTempRunsTheChainNestedWithEveryShare) {
    FlowRun run;
    run.steps.netFxPresent = false;
    run.steps.detections = {Outcome::Absent};
    run.steps.alreadyThere = {S::StageNetFxDownload, S::StagePlayerDownload, S::StageApkDownload};
    run.flow.Start();  // the .NET installation is a worker: the chain waits for it
    EXPECT_EQ(run.flow.Stage(), S::StageNetFxInstall);
    run.steps.End();
    run.steps.End();  // the tool; the emulator package is there: its installation is a worker too
    EXPECT_EQ(run.flow.Stage(), S::StagePlayerInstall);
    run.steps.End();  // the APK is there: straight to its installation
    EXPECT_EQ(run.flow.Stage(), S::StageApkInstall);
    EXPECT_EQ(run.Ctx().DownloadRunning, 0);
    EXPECT_EQ(run.Only({L"bar "}), (Events{L"bar 10", L"bar 20", L"bar 80", L"bar 110"}));
}

// A job reports how far it is within its own share; the flow alone turns that
// into the bar (base + the share's fraction, never past the share).
TEST(InstallFlow, ADownloadsProgressFillsOnlyItsOwnShare) {
    struct Case {
        const char* what;
        S stage;
        std::vector<std::pair<uint64_t, uint64_t>> reports;
        Events bar;
    };
    const Case cases[] = {
        {"emulator package: base 20, share 60", S::StagePlayerDownload,
         {{0, 1000}, {500, 1000}, {999, 1000}, {1000, 1000}}, {L"bar 50", L"bar 79", L"bar 80"}},
        {"an engine that reports more than the total", S::StagePlayerDownload, {{2000, 1000}}, {L"bar 80"}},
        {"no total yet: nothing moves", S::StagePlayerDownload, {{10, 0}}, {}},
        {".NET package: base 0, share 10", S::StageNetFxDownload, {{1, 3}, {2, 3}}, {L"bar 3", L"bar 6"}},
        {"a stage without a share", S::StagePlayerInstall, {{1, 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.To(c.stage);
        const size_t from = run.Mark();
        for (const auto& r : c.reports) run.host.ReportShare(r.first, r.second);
        EXPECT_EQ(run.Only({L"bar "}, from), c.bar);
    }
    // The job's own full share and then its Done write the bar once.
    FlowRun run;
    run.To(S::StagePlayerDownload);
    const size_t from = run.Mark();
    run.host.ReportShare(1000, 1000);
    run.steps.End();
    EXPECT_EQ(run.Only({L"bar "}, from), (Events{L"bar 80"}));
    EXPECT_EQ(run.Ctx().Progress, 80);
}

struct EndingCase {
    const char* what;
    S stage;        // where it is reported
    Outcome outcome;
    Events shown;   // boxes, page and status line, in order
    int exitCode;
};

// Every outcome that ends the run, reported where it arises: its box (text
// and caption as the window shows them), its page, the exit code, and nothing
// after it.
TEST(InstallFlow, EveryEndingShowsItsBoxAndPageAndDecidesTheRun) {
    const std::wstring stopped = L"status:下载失败,请检查网络后重新安装";
    const std::wstring disk = L"box:警告:安装失败,磁盘空间不足，请清理磁盘!:48";
    const EndingCase cases[] = {
        {"no file name in a URL", S::StageApkDownload, Outcome::NoFileName, {FailureBox(L"警告"), L"page 3"}, 1603},
        {"no download thread", S::StagePlayerDownload, Outcome::DownloadNotStarted, {FailureBox(L"警告"), L"page 3"}, 1603},
        {"no download engine", S::StageNetFxDownload, Outcome::EngineUnavailable, {FailureBox(L"警告"), L"page 3"}, 1603},
        {"the engine gave up", S::StagePlayerDownload, Outcome::DownloadFailed,
         {L"hidespeed", L"hidehint", stopped, L"box:提示:下载失败:0"}, 1603},
        {"the engine stopped answering", S::StageApkDownload, Outcome::DownloadStopped,
         {L"hidespeed", L"hidehint", stopped}, 1603},
        {"no packaging tool", S::StageToolAcquire, Outcome::ToolNotObtained,
         {FailureBox(L"aapt.rar下载失败"), L"page 3"}, 1603},
        {".NET still missing", S::StageNetFxInstall, Outcome::NetFxMissing, {FailureBox(L"用户取消"), L"page 3"}, 1603},
        {"the disk filled up", S::StagePlayerInstall, Outcome::DiskFull, {disk, L"page 3"}, 1603},
        {"TEMP too small for the .NET package", S::StageNetFxInstall, Outcome::DiskFull, {disk, L"page 3"}, 1603},
        {"the emulator's installation failed", S::StagePlayerInstall, Outcome::EmulatorNotInstalled,
         {FailureBox(L"引擎安装失败"), L"page 3"}, 1603},
        {"no APK", S::StageApkInstall, Outcome::ApkMissing, {FailureBox(L"APK丢失"), L"page 3"}, 1603},
        {"unreadable APK", S::StageApkInstall, Outcome::ApkUnreadable, {FailureBox(L"解析失败"), L"page 3"}, 1603},
        {"no installer tool", S::StageApkInstall, Outcome::HandlerNotStarted, {FailureBox(L"ApkHandler"), L"page 3"}, 1603},
        {"the installer tool crashed", S::StageApkInstall, Outcome::HandlerFailed, {FailureBox(L"ApkHandler"), L"page 3"}, 1603},
        {"the disk filled up during a download", S::StageApkDownload, Outcome::DiskFull, {disk, L"page 3"}, 1603},
        {"not listed in time", S::StageApkInstall, Outcome::NotListed, {FailureBox(L"超时"), L"page 3"}, 1603},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.To(c.stage);
        const size_t from = run.Mark();
        run.steps.End(StageReport::Of(c.outcome));
        EXPECT_EQ(run.Only({L"box:", L"page", L"status:", L"hidespeed", L"hidehint"}, from), c.shown);
        EXPECT_EQ(run.Only({L"ending]", L"stage]"}, from),
                  (Events{std::wstring(L"ending] ") + OutcomeName(c.outcome), L"stage] StageFailed"}));
        EXPECT_EQ(run.flow.Stage(), S::StageFailed);
        EXPECT_EQ(run.flow.Result().end, RunState::Failed);
        EXPECT_EQ(run.flow.Result().ending, c.outcome);
        EXPECT_EQ(run.window.decided.end, RunState::Failed);
        EXPECT_EQ(ExitCodeOf(run.flow.Result()), c.exitCode);

        // A worker that still reports afterwards starts nothing, and leaving keeps the failure.
        const size_t after = run.Mark();
        run.steps.End();
        run.flow.Handle(ProgressMessage::ApkInstalled);
        EXPECT_EQ(run.Since(after), (Events{L"stage] ignored after the failure", L"stage] ignored after the failure"}));
        run.flow.Leave();
        EXPECT_EQ(ExitCodeOf(run.flow.Result()), 1603);
    }
}

// A run whose shared parts another installation holds waits in its first
// stage: nothing of the machine is checked before it holds the lock, the
// window's questions see neither a download nor an installation (so closing
// asks, and minimizing minimizes), and once it holds the lock every check
// runs afresh.
TEST(InstallFlow, ARunWaitsForTheSharedPartsBeforeItChecksAnything) {
    FlowRun run;
    run.steps.lockFree = false;
    run.steps.netFxPresent = false;
    run.flow.Start();
    EXPECT_EQ(run.flow.Stage(), S::StageStart);
    EXPECT_EQ(run.steps.started, (Events{L"StageStart"})) << "no check while it waits";
    EXPECT_FALSE(run.Ctx().ApkDownloading() || run.Ctx().PlayerDownloading() || run.Ctx().NetFxDownloading() ||
                 run.Ctx().PlayerInstalling() || run.Ctx().ApkInstalling());
    EXPECT_TRUE(run.Only({L"bar "}).empty());

    run.steps.End();  // the lock is ours
    EXPECT_EQ(run.steps.started, (Events{L"StageStart", L"StageNetFxCheck", L"StageNetFxDownload downloading"}));
    EXPECT_EQ(run.steps.released, 0) << "held on to the run's end";

    // A run left while it waits lets go (stops waiting) and counts as cancelled.
    FlowRun left;
    left.steps.lockFree = false;
    left.flow.Start();
    left.flow.Leave();
    EXPECT_EQ(left.steps.released, 1);
    EXPECT_EQ(left.flow.Result().end, RunState::Cancelled);
    left.steps.End();  // the lock came just then: nothing follows
    EXPECT_EQ(left.steps.started, (Events{L"StageStart"}));
    EXPECT_EQ(left.host.events.back(), L"stage] ignored after leaving");
}

// The shared parts are let go as soon as the run's result is decided, before
// anything the user has to answer, so that a waiting installation goes on.
TEST(InstallFlow, TheSharedPartsAreLetGoWhenTheRunIsDecided) {
    struct Case {
        const char* what;
        S stage;
        Outcome outcome;
        Events after;  // from the report on
    };
    const Case cases[] = {
        {"finished", S::StageApkInstall, Outcome::Done, {L"release", L"page 2", L"decided"}},
        {"a failure box", S::StageApkInstall, Outcome::NotListed,
         {L"release", L"box:超时:安装失败,请重新安装!:48", L"page 3", L"decided"}},
        {"a download that stopped: the page stays", S::StagePlayerDownload, Outcome::DownloadStopped,
         {L"release", L"decided"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.To(c.stage);
        EXPECT_EQ(run.steps.released, 0);
        const size_t from = run.Mark();
        run.steps.End(StageReport::Of(c.outcome));
        EXPECT_EQ(run.Only({L"release", L"box:", L"page", L"decided"}, from), c.after);
    }
}

// The endings the flow meets by itself.
TEST(InstallFlow, NoReplyAndNoDiskEndTheRunBeforeAnyWorker) {
    FlowRun noReply;
    noReply.Ctx().ApkUrl.clear();
    noReply.flow.Start();
    EXPECT_EQ(noReply.Since(0), (Events{L"stage] StageStart", L"ending] NoAppInfo", L"stage] StageFailed", L"release",
                                        L"box:警告:安装失败,无网络响应或者错误的应用ID!:48", L"page 3", L"decided"}));
    EXPECT_EQ(ExitCodeOf(noReply.flow.Result()), 1603);

    FlowRun noDisk;
    noDisk.steps.drive.clear();
    noDisk.To(S::StagePlayerDownload);
    const size_t from = noDisk.Mark();
    noDisk.steps.End();
    EXPECT_EQ(noDisk.Only({L"bar", L"run", L"box", L"page"}, from),
              (Events{L"bar 80", L"run StageDiskCheck", L"box:警告:安装失败,磁盘空间不足，请清理磁盘!:48", L"page 3"}));
    EXPECT_EQ(noDisk.flow.Result().ending, Outcome::NoDiskSpace);
}

// Every package that fails any check is fetched once more by the stage that
// fetches it, with its share taken off the bar; failing again ends the run:
// the damaged-file box for a hash, the package's own ending otherwise.
TEST(InstallFlow, EveryPackageThatFailsACheckIsFetchedOnceMoreThenEnds) {
    struct Case {
        const char* what;
        S reportedIn;     // where the check fails
        Package package;
        Check check;
        S fetchedIn;      // the stage that runs again
        const wchar_t* barAfterFirst;  // the bar once the share is off ("" when unchanged)
        Outcome ending;
    };
    const Case cases[] = {
        {".NET package, hash, by its job", S::StageNetFxDownload, Package::NetFx, Check::Hash, S::StageNetFxDownload,
         L"", Outcome::PackageDamaged},
        {".NET package, archive test: never 用户取消", S::StageNetFxInstall, Package::NetFx, Check::Content,
         S::StageNetFxDownload, L"bar 0", Outcome::PackageDamaged},
        {"emulator package, hash", S::StagePlayerDownload, Package::Player, Check::Hash, S::StagePlayerDownload, L"",
         Outcome::PackageDamaged},
        {"emulator package, archive test", S::StagePlayerInstall, Package::Player, Check::Content,
         S::StagePlayerDownload, L"bar 20", Outcome::EmulatorNotInstalled},
        {"APK found in TEMP, hash", S::StageApkInstall, Package::Apk, Check::Hash, S::StageApkDownload, L"bar 80",
         Outcome::PackageDamaged},
        {"APK, zip directory", S::StageApkInstall, Package::Apk, Check::Content, S::StageApkDownload, L"bar 80",
         Outcome::ApkUnreadable},
        {"packaging tool, hash", S::StageToolAcquire, Package::Tool, Check::Hash, S::StageToolAcquire, L"",
         Outcome::PackageDamaged},
        {"packaging tool, archive test", S::StageToolAcquire, Package::Tool, Check::Content, S::StageToolAcquire, L"",
         Outcome::ToolNotObtained},
        {"download engine, hash", S::StagePlayerDownload, Package::Engine, Check::Hash, S::StagePlayerDownload, L"",
         Outcome::PackageDamaged},
        {"download engine, unpacking", S::StageApkDownload, Package::Engine, Check::Content, S::StageApkDownload, L"",
         Outcome::EngineUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.To(c.reportedIn);
        size_t from = run.Mark();
        run.steps.End(StageReport::Damaged(c.package, c.check));
        EXPECT_EQ(run.Only({L"stage]"}, from), (Events{std::wstring(L"stage] ") + InstallStageName(c.fetchedIn)}));
        EXPECT_EQ(run.Only({L"bar "}, from), *c.barAfterFirst ? Events{c.barAfterFirst} : Events{});
        EXPECT_TRUE(run.Only({L"box:", L"page"}, from).empty()) << "nothing shown for the first failure";

        // Back at the stage that found it, the package fails again.
        while (run.flow.Stage() != c.reportedIn) run.steps.End();
        from = run.Mark();
        run.steps.End(StageReport::Damaged(c.package, c.check));
        EXPECT_EQ(run.flow.Result().ending, c.ending);
        const EndingRow& ending = EndingRowFor(c.ending);
        EXPECT_EQ(run.Only({L"box:"}, from),
                  (Events{std::wstring(L"box:") + ending.caption + L":" + ending.text + L":48"}));
        EXPECT_EQ(run.flow.Stage(), S::StageFailed);
    }
}

// One package's second fetch is its own: another package still gets one, and
// a package fetched again that now passes goes on to the finish.
TEST(InstallFlow, EachPackageHasItsOwnSecondFetch) {
    FlowRun run;
    run.To(S::StagePlayerInstall);
    run.steps.End(StageReport::Damaged(Package::Player, Check::Content));
    while (run.flow.Stage() != S::StageApkInstall) run.steps.End();
    run.steps.End(StageReport::Damaged(Package::Apk, Check::Hash));
    while (run.flow.Stage() != S::StageFinished) run.steps.End();
    EXPECT_EQ(run.flow.Result().end, RunState::Finished);
    EXPECT_EQ(run.Only({L"run StagePlayer", L"run StageApk"}),
              (Events{L"run StagePlayerCheck", L"run StagePlayerDownload", L"run StagePlayerInstall",
                      L"run StagePlayerDownload", L"run StagePlayerInstall", L"run StageApkDownload",
                      L"run StageApkInstall", L"run StageApkDownload", L"run StageApkInstall"}));
    EXPECT_EQ(run.Only({L"bar "}).back(), L"bar 110");
}

TEST(InstallFlow, TheUsersAnswersDecideWhatFollows) {
    struct Case {
        const char* what;
        Outcome question;
        int answer;
        Events after;  // from the report on
    };
    const std::wstring upgrade = L"box:系统:你的安卓模拟器版本较低，是否选择升级?:4148";
    const std::wstring again = L"box:系统:《星港》已经安装,或者未被成功移除,是否重复安装?:4148";
    const Case cases[] = {
        {"old emulator, upgrade", Outcome::Outdated, kYes,
         {upgrade, L"emulator] older than required; the user chose to upgrade", L"stage] StagePlayerDownload"}},
        {"old emulator, kept", Outcome::Outdated, kNo,
         {upgrade, L"emulator] older than required; the user keeps it", L"bar 70", L"stage] StageApkDownload"}},
        {"game installed, again", Outcome::AlreadyInstalled, kYes,
         {again, L"apk] already installed: install again", L"run StageApkInstall"}},
        {"game installed, kept", Outcome::AlreadyInstalled, kNo,
         {again, L"apk] already installed: kept", L"status:apk安装完成.", L"stage] StageFinished"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.window.answers = {c.answer};
        size_t from;
        if (c.question == Outcome::Outdated) {
            run.steps.detections = {Outcome::Outdated};
            run.flow.Start();
            from = run.Mark();
            run.steps.End();  // the tool; then the check asks
        } else {
            run.flow.Start();
            run.steps.End();
            run.steps.End();
            ASSERT_EQ(run.flow.Stage(), S::StageApkInstall);
            from = run.Mark();
            run.steps.End(StageReport::Of(Outcome::AlreadyInstalled));
        }
        Events seen = run.Only({L"box:", L"emulator]", L"apk]", L"bar", L"status:apk", L"stage]", L"run StageApk"}, from);
        if (c.question == Outcome::Outdated) seen.erase(seen.begin(), seen.begin() + 1);  // the check's own stage line
        seen.resize(std::min(seen.size(), c.after.size()));
        EXPECT_EQ(seen, c.after);
        EXPECT_EQ(run.Ctx().ReinstallConfirmed, c.question == Outcome::AlreadyInstalled && c.answer == kYes);
    }
}

// The run's result is the flow's: finished stays finished whatever the finish
// page warns about; a run nobody decided is cancelled when the user leaves.
TEST(InstallFlow, TheRunsResultIsDecidedOnce) {
    FlowRun finished;
    finished.To(S::StageFinished);
    finished.flow.Report(Outcome::LauncherNotStarted);
    EXPECT_EQ(finished.host.events.back(),
              L"box:提示:游戏启动失败,未能运行模拟器的启动程序,请检查模拟器是否完整!:48");
    EXPECT_TRUE(finished.Only({L"page 3"}).empty());
    finished.flow.Leave();
    EXPECT_EQ(ExitCodeOf(finished.flow.Result()), 0);

    FlowRun left;
    left.To(S::StagePlayerDownload);
    left.flow.Leave();
    EXPECT_EQ(left.flow.Result().end, RunState::Cancelled);
    EXPECT_EQ(ExitCodeOf(left.flow.Result()), 1602);
    EXPECT_EQ(left.window.decided.end, RunState::Open) << "leaving is the window's, not a decision to announce";
}

// A completion message that is not the running stage's (a stale worker, a
// message sent twice) changes nothing.
TEST(InstallFlow, AMessageForAnotherStageIsIgnored) {
    FlowRun run;
    run.To(S::StagePlayerDownload);
    const size_t from = run.Mark();
    run.flow.Handle(ProgressMessage::ApkInstalled);
    run.flow.Handle(ProgressMessage::RuntimeReady);
    EXPECT_EQ(run.Since(from), (Events{L"stage] ignored message 2573 in StagePlayerDownload",
                                      L"stage] ignored message 2601 in StagePlayerDownload"}));
    EXPECT_EQ(run.flow.Stage(), S::StagePlayerDownload);
}

TEST(InstallFlow, EveryStageAndOutcomeHasItsRow) {
    for (int s = static_cast<int>(S::StageStart); s < static_cast<int>(S::StageFailed); ++s)
        EXPECT_EQ(static_cast<int>(StageRowFor(static_cast<S>(s)).stage), s);
    // Content damage ends with the package's own failure; a hash with the damaged-file box.
    EXPECT_EQ(SecondFailureEnding(Package::NetFx, Check::Content), Outcome::PackageDamaged);
    EXPECT_EQ(SecondFailureEnding(Package::Tool, Check::Hash), Outcome::PackageDamaged);
    EXPECT_EQ(kDamagedBox, std::wstring(L"box:警告:") + EndingRowFor(Outcome::PackageDamaged).text + L":48");
}

}  // namespace
