// Download jobs driven by a scripted engine through a fake window: what the
// window shows for each engine report, and how each kind of ending looks.
#include "download/FormatSize.h"
#include "download/JobLoop.h"
#include "support/FakeStageHost.h"
#include "support/HostLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Report = std::optional<TaskSample>;  // nullopt: the engine has no report
using Events = std::vector<std::wstring>;

// Samples hold the state, total size, bytes transferred and bytes downloaded, in that order.
// Transferred counts re-fetched bytes and drives the speed; downloaded drives the amount and the
// share.
TaskSample Running(uint64_t total, uint64_t transferred, uint64_t downloaded) {
    return {2, total, transferred, downloaded};
}
// A finished sample has all three counters at the total.
TaskSample Finished(uint64_t total) { return {kTaskFinished, total, total, total}; }
// With a system error the failure kind is 3 and the error is kept, otherwise it is 2. The log line
// shows both, and 112, Windows' disk-full code, makes the outcome DiskFull.
TaskSample Failed(uint32_t systemError = 0) {
    TaskSample s{kTaskFailed, 0, 0, 0};
    s.failure = systemError ? 3 : 2;
    s.systemError = systemError;
    return s;
}
// The trailing true marks a task waiting for its server, with transferred and downloaded held at
// the amount reached.
TaskSample Waiting(uint64_t total, uint64_t held) { return {3, total, held, held, true}; }

// Answers the job's queries from a script; the last report repeats.
class ScriptedEngine final : public JobEngine {
public:
    // Query takes one report per call and repeats the last once the script runs out. A nullopt
    // report makes Query return false.
    std::vector<Report> reports;
    std::vector<int> initAnswers;  // consumed in order; 0 once empty
    // loads false makes Load return loadReport; startsTasks false makes StartTask refuse.
    bool loads = true;
    bool startsTasks = true;
    int loadCalls = 0, initCalls = 0, queries = 0;
    std::vector<uint32_t> deleted;
    // Sum of every Pause, which the timing tests compare.
    unsigned pausedMs = 0;

    StageReport loadReport;  // what a load that fails reports
    std::vector<PackageCheck> checks;  // CheckFile's answers in order; then NoHash
    // Fake clock moved only by Pause and CheckFile, so every time the job measures is exact.
    unsigned long now = 0;
    unsigned checkMs = 0;  // what a hash takes

    StageReport Load(StageHost&) override {
        ++loadCalls;
        return loads ? StageReport{} : loadReport;
    }
    // An answer other than 0 makes the job try again, as the init cases show.
    int Init() override {
        ++initCalls;
        if (initAnswers.empty()) return 0;
        int answer = initAnswers.front();
        initAnswers.erase(initAnswers.begin());
        return answer;
    }
    // Every task gets id 41, the id the tests expect DeleteTask to receive.
    bool StartTask(const DownloadJob&, uint32_t* taskId) override {
        *taskId = 41;
        return startsTasks;
    }
    bool Query(uint32_t, TaskSample& sample) override {
        // The index stops at the last report, so a one-report script answers every poll alike.
        const Report& r = reports[std::min<size_t>(queries++, reports.size() - 1)];
        if (r) sample = *r;
        return r.has_value();
    }
    void DeleteTask(uint32_t taskId) override { deleted.push_back(taskId); }
    // Pausing also advances the clock, so a job that times its hand-over wait sees the pauses.
    void Pause(unsigned ms) override {
        pausedMs += ms;
        now += ms;
    }
    unsigned long NowMs() override { return now; }
    PackageCheck CheckFile(const DownloadJob&) override {
        // The hash's duration is added to the clock before the answer, which lets the job shorten
        // its wait by it.
        now += checkMs;
        if (checks.empty()) return PackageCheck::NoHash;
        const PackageCheck answer = checks.front();
        checks.erase(checks.begin());
        return answer;
    }
};

// Host and engine persist across every job a test runs. job.running points at the host's
// DownloadRunning, preset to 1, so a test can see the job clear it.
struct Fixture {
    std::shared_ptr<FakeStageHost> host = std::make_shared<FakeStageHost>();
    ScriptedEngine engine;
    DownloadJob job;

    Fixture() {
        host->context.DownloadRunning = 1;
        job.host = host;
        job.url = L"http://h/files/player.rar";
        job.fileName = L"player.rar";
        job.saveFolder = L"C:\\Temp\\";
        job.completionMessage = ProgressMessage::PlayerDownloaded;
        job.package = Package::Player;
        job.running = &host->context.DownloadRunning;
        // The engine starts ready, so Load and Init are not called unless a test clears ready.
        engine.ready = true;
    }
    JobOutcome Run() { return RunDownloadJob(job, engine); }
};


}  // namespace

// Below 1024 bytes the count is printed bare. Above, it is divided by the largest power of 1024
// reached and shown with two decimals. The unit is chosen before rounding, so 1048575 bytes show
// as 1024.00KB. TB is the top unit: 2^64 - 1 bytes is just under 2^24 TB and rounds to
// 16777216.00TB.
TEST(FormatSize, PrintsTheLargestUnitReached) {
    struct Case {
        uint64_t bytes;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L"0B"},
        {1023, L"1023B"},
        {1024, L"1.00KB"},
        {1536, L"1.50KB"},
        {1048575, L"1024.00KB"},  // rounding never switches the unit
        {1048576, L"1.00MB"},
        {1073741823, L"1024.00MB"},
        {1073741824, L"1.00GB"},
        {(1ull << 40) - 1, L"1024.00GB"},
        {1ull << 40, L"1.00TB"},
        {~0ull, L"16777216.00TB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

// Each running report with a known total shows speed, amount and share; one with total 0 shows
// nothing. The first shown poll always has speed 0B/S. A finished report is shown as a poll, then
// its share again, the speed hidden and the finished message. Failures and lost reports go
// straight to the finished message. In the first case 524288 more bytes arrive in a one-second
// poll, hence 512.00KB/S. After waiting, the speed counts from the bytes held: 2048 - 1024 gives
// 1.00KB/S.
TEST(DownloadJob, EndingsAsTheWindowShowsThem) {
    struct Case {
        const char* what;
        std::vector<Report> reports;
        JobOutcome outcome;
        Events events;
    };
    const Case cases[] = {
        {"whole download, its share reported as it grows",
         {Running(0, 0, 0), Running(1048576, 0, 0), Running(1048576, 524288, 524288), Finished(1048576)},
         JobOutcome::Complete,
         {L"speed:下载速度 0B/S", L"status:已下载 0B/1.00MB", L"share:0/1048576",
          L"speed:下载速度 512.00KB/S", L"status:已下载 512.00KB/1.00MB", L"share:524288/1048576",
          L"speed:下载速度 512.00KB/S", L"status:已下载 1.00MB/1.00MB", L"share:1048576/1048576",
          L"share:1048576/1048576", L"hidespeed", L"finished:4724 Done"}},
        {"an empty file finishes with the total still 0",
         {Running(0, 0, 0), Finished(0)},
         JobOutcome::Complete,
         {L"share:0/0", L"hidespeed", L"finished:4724 Done"}},
        {"finished before the first poll",
         {Finished(300)},
         JobOutcome::Complete,
         {L"speed:下载速度 0B/S", L"status:已下载 300B/300B", L"share:300/300", L"share:300/300", L"hidespeed",
          L"finished:4724 Done"}},
        {"the server gone a while: waiting instead of the amount, then on from the last byte",
         {Running(2048, 1024, 1024), Waiting(2048, 1024), Waiting(2048, 1024), Finished(2048)},
         JobOutcome::Complete,
         {L"speed:下载速度 0B/S", L"status:已下载 1.00KB/2.00KB", L"share:1024/2048",
          L"hidespeed", std::wstring(L"status:") + kJobWaitingText,
          L"hidespeed", std::wstring(L"status:") + kJobWaitingText,
          L"speed:下载速度 1.00KB/S", L"status:已下载 2.00KB/2.00KB", L"share:2048/2048",
          L"share:2048/2048", L"hidespeed", L"finished:4724 Done"}},
        {"the engine gives up",
         {Running(2048, 0, 0), Failed()},
         JobOutcome::Failed,
         {L"speed:下载速度 0B/S", L"status:已下载 0B/2.00KB", L"share:0/2048", L"finished:4724 DownloadFailed"}},
        {"the disk fills up",
         {Running(2048, 1024, 1024), Failed(112)},
         JobOutcome::DiskFull,
         {L"speed:下载速度 0B/S", L"status:已下载 1.00KB/2.00KB", L"share:1024/2048", L"finished:4724 DiskFull"}},
        {"a file the engine cannot write for another reason is a failed download",
         {Failed(5)},
         JobOutcome::Failed,
         {L"finished:4724 DownloadFailed"}},
        {"the engine stops answering",
         {Running(0, 0, 0), std::nullopt},
         JobOutcome::Abandoned,
         {L"finished:4724 DownloadStopped"}},
        {"no report at all",
         {std::nullopt},
         JobOutcome::Abandoned,
         {L"finished:4724 DownloadStopped"}},
    };
    // Whatever the ending, task 41 is deleted and the running flag is cleared.
    for (const Case& c : cases) {
        Fixture f;
        f.engine.reports = c.reports;
        EXPECT_EQ(f.Run(), c.outcome) << c.what;
        EXPECT_EQ(f.host->events, c.events) << c.what;
        EXPECT_EQ(f.engine.deleted, std::vector<uint32_t>{41}) << c.what << ": the task is deleted";
        EXPECT_EQ(f.host->context.DownloadRunning, 0) << c.what << ": an ended job no longer counts as downloading";
    }
}

// The finished file's hash is checked within the second the hand-over waits
// anyway: a quick hash leaves the wait as it was, a slow one replaces it.
TEST(DownloadJob, TheFinishedFileIsCheckedWithinTheHandOversWait) {
    // The hand-over waits 1000 ms, and the hash's time is taken off that wait: 150 ms leaves 850,
    // 300 leaves 700, and 1800 leaves none. PlayerPackageVerified is set only on a match.
    // HashChecked for the player follows a Complete outcome, which includes the case with no hash
    // given.
    struct Case {
        const char* what;
        PackageCheck check;
        unsigned checkMs;
        JobOutcome outcome;
        const wchar_t* finished;
        unsigned pausedMs;
        bool verified;
    };
    const Case cases[] = {
        {"matches, quickly", PackageCheck::Matches, 150, JobOutcome::Complete, L"finished:4724 Done", 850, true},
        {"no hash given", PackageCheck::NoHash, 0, JobOutcome::Complete, L"finished:4724 Done", 1000, false},
        {"a hash slower than the wait", PackageCheck::Matches, 1800, JobOutcome::Complete, L"finished:4724 Done", 0,
         true},
        {"damaged: deleted, and said so", PackageCheck::Damaged, 300, JobOutcome::Damaged,
         L"finished:4724 PackageDamaged(Player,Hash)", 700, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.engine.reports = {Finished(100)};
        f.engine.checks = {c.check};
        f.engine.checkMs = c.checkMs;
        EXPECT_EQ(f.Run(), c.outcome) << c.what;
        EXPECT_EQ(f.host->events.back(), c.finished) << c.what;
        EXPECT_EQ(f.engine.pausedMs, c.pausedMs) << c.what;
        EXPECT_EQ(f.host->context.PlayerPackageVerified, c.verified) << c.what;
        EXPECT_EQ(f.host->context.HashChecked[static_cast<int>(Package::Player)], c.outcome == JobOutcome::Complete)
            << c.what;
    }
}

TEST(DownloadJob, FailureIsLoggedWithTheSystemsCode) {
    Fixture f;
    f.engine.reports = {Failed(112)};
    // Lines from earlier tests are taken away first, so only this run's lines are checked.
    HostLog::Take();
    f.Run();
    const std::vector<HostLog::Line> lines = HostLog::Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, L"failed: http://h/files/player.rar (engine failure 3, error 112)");
}

// Speed is the rise in transferred bytes per one-second poll: 3072, then 9216 - 3072 = 6144, shown
// as 3.00KB/S and 6.00KB/S, and 0 once it stops rising. The share follows downloaded, even past
// the total (5000/4096), before the final 4096/4096.
TEST(DownloadJob, SpeedIsTheTransferBetweenPolls) {
    Fixture f;
    // Re-fetched bytes count for the speed but not for the amount.
    f.engine.reports = {Running(4096, 0, 0), Running(4096, 3072, 1024), Running(4096, 9216, 4096),
                        Running(4096, 9216, 5000), TaskSample{kTaskFinished, 4096, 9216, 4096}};
    ASSERT_EQ(f.Run(), JobOutcome::Complete);
    std::vector<std::wstring> speeds, shares;
    for (const std::wstring& e : f.host->events) {
        if (e.rfind(L"speed:", 0) == 0) speeds.push_back(e);
        if (e.rfind(L"share:", 0) == 0) shares.push_back(e);
    }
    EXPECT_EQ(speeds, (Events{L"speed:下载速度 0B/S", L"speed:下载速度 3.00KB/S", L"speed:下载速度 6.00KB/S",
                              L"speed:下载速度 0B/S", L"speed:下载速度 0B/S"}));
    EXPECT_EQ(shares, (Events{L"share:0/4096", L"share:1024/4096", L"share:4096/4096", L"share:5000/4096",
                              L"share:4096/4096", L"share:4096/4096"}));
    EXPECT_EQ(f.engine.pausedMs, 5000u) << "one second per poll and one before handing over";
}

// With one report repeated forever, the job polls once plus kStalledPollLimit unchanged times and
// then gives up.
TEST(DownloadJob, ReportThatNeverChangesIsAbandoned) {
    Fixture f;
    f.engine.reports = {Running(8192, 100, 100)};
    EXPECT_EQ(f.Run(), JobOutcome::Abandoned);
    EXPECT_EQ(f.engine.queries, kStalledPollLimit + 1);
    EXPECT_EQ(f.host->events.back(), L"finished:4724 DownloadStopped");
}

// Without a ready engine, the job first shows the information status, loads the engine once and
// calls Init until it answers 0, at most kInitAttempts times. A refused engine ends the job before
// any task, with the load's or init's report as the finished message.
TEST(DownloadJob, EngineIsPreparedOnceAndAnUnusableOneEndsTheRun) {
    struct Case {
        const char* what;
        bool loads;
        StageReport loadReport;
        std::vector<int> initAnswers;
        JobOutcome outcome;
        int initCalls;
        const wchar_t* finished;
    };
    const Case cases[] = {
        {"loads and initialises", true, {}, {}, JobOutcome::Complete, 1, L""},
        {"init ready on the third try", true, {}, {5, 5, 0}, JobOutcome::Complete, 3, L""},
        {"init never ready", true, {}, std::vector<int>(kInitAttempts, 7), JobOutcome::Refused, kInitAttempts,
         L"finished:4724 EngineUnavailable"},
        {"cannot be had", false, StageReport::Of(Outcome::EngineUnavailable), {}, JobOutcome::Refused, 0,
         L"finished:4724 EngineUnavailable"},
        {"its package damaged", false, StageReport::Damaged(Package::Engine, Check::Hash), {}, JobOutcome::Refused, 0,
         L"finished:4724 PackageDamaged(Engine,Hash)"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.engine.ready = false;
        f.engine.loads = c.loads;
        f.engine.loadReport = c.loadReport;
        f.engine.initAnswers = c.initAnswers;
        f.engine.reports = {Finished(0)};
        EXPECT_EQ(f.Run(), c.outcome) << c.what;
        EXPECT_EQ(f.engine.initCalls, c.initCalls) << c.what;
        EXPECT_EQ(f.host->events.front(), L"status:正在获取软件信息...") << c.what;
        if (c.outcome == JobOutcome::Refused) {
            EXPECT_EQ(f.host->events.back(), c.finished) << c.what;
            EXPECT_EQ(f.engine.queries, 0) << c.what << ": no task without an engine";
            EXPECT_FALSE(f.engine.ready) << c.what << ": the next job tries again";
            EXPECT_LE(f.engine.pausedMs, 5000u) << c.what << ": init is not retried for long";
            continue;
        }
        // A second job uses the ready engine as it is.
        f.host->events.clear();
        f.engine.reports = {Finished(0)};
        f.engine.queries = 0;
        EXPECT_EQ(f.Run(), JobOutcome::Complete) << c.what;
        EXPECT_EQ(f.engine.loadCalls, 1) << c.what;
        EXPECT_EQ(f.engine.initCalls, c.initCalls) << c.what;
        EXPECT_NE(f.host->events.front(), L"status:正在获取软件信息...") << c.what;
    }
}

// StartTask's refusal ends the job as abandoned without polling or deleting anything, and the
// stopped message is the only event.
TEST(DownloadJob, TaskTheEngineRefusesStopsTheJobWithoutATaskToDelete) {
    Fixture f;
    f.engine.startsTasks = false;
    f.engine.reports = {Finished(10)};
    EXPECT_EQ(f.Run(), JobOutcome::Abandoned);
    EXPECT_EQ(f.engine.queries, 0);
    EXPECT_TRUE(f.engine.deleted.empty());
    EXPECT_EQ(f.host->events, (Events{L"finished:4724 DownloadStopped"}));
}
