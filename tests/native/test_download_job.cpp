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

TaskSample Running(uint64_t total, uint64_t transferred, uint64_t downloaded) {
    return {2, total, transferred, downloaded};
}
TaskSample Finished(uint64_t total) { return {kTaskFinished, total, total, total}; }
TaskSample Failed(uint32_t systemError = 0) {
    TaskSample s{kTaskFailed, 0, 0, 0};
    s.failure = systemError ? 3 : 2;
    s.systemError = systemError;
    return s;
}
TaskSample Waiting(uint64_t total, uint64_t held) { return {3, total, held, held, true}; }

// Answers the job's queries from a script; the last report repeats.
class ScriptedEngine final : public JobEngine {
public:
    std::vector<Report> reports;
    std::vector<int> initAnswers;  // consumed in order; 0 once empty
    bool loads = true;
    bool startsTasks = true;
    int loadCalls = 0, initCalls = 0, queries = 0;
    std::vector<uint32_t> deleted;
    unsigned pausedMs = 0;

    bool Load(StageHost&) override {
        ++loadCalls;
        return loads;
    }
    int Init() override {
        ++initCalls;
        if (initAnswers.empty()) return 0;
        int answer = initAnswers.front();
        initAnswers.erase(initAnswers.begin());
        return answer;
    }
    bool StartTask(const DownloadJob&, uint32_t* taskId) override {
        *taskId = 41;
        return startsTasks;
    }
    bool Query(uint32_t, TaskSample& sample) override {
        const Report& r = reports[std::min<size_t>(queries++, reports.size() - 1)];
        if (r) sample = *r;
        return r.has_value();
    }
    void DeleteTask(uint32_t taskId) override { deleted.push_back(taskId); }
    void Pause(unsigned ms) override { pausedMs += ms; }
};

struct Fixture {
    std::shared_ptr<FakeStageHost> host = std::make_shared<FakeStageHost>();
    ScriptedEngine engine;
    DownloadJob job;

    explicit Fixture(int base = 10, int weight = 60) {
        host->context.Progress = base;
        host->context.DownloadRunning = 1;
        job.host = host;
        job.url = L"http://h/files/player.rar";
        job.fileName = L"player.rar";
        job.saveFolder = L"C:\\Temp\\";
        job.completionMessage = ProgressMessage::PlayerDownloaded;
        job.weight = weight;
        job.running = &host->context.DownloadRunning;
        engine.ready = true;
    }
    JobOutcome Run() { return RunDownloadJob(job, engine); }
};

const std::wstring kFailedStatus = std::wstring(L"status:") + kJobFailedText;

}  // namespace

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

TEST(DownloadJob, EndingsAsTheWindowShowsThem) {
    struct Case {
        const char* what;
        std::vector<Report> reports;
        JobOutcome outcome;
        Events events;
        int progress;  // the base afterwards
    };
    const Case cases[] = {
        {"whole download, the bar by weight",
         {Running(0, 0, 0), Running(1048576, 0, 0), Running(1048576, 524288, 524288), Finished(1048576)},
         JobOutcome::Complete,
         {L"speed:下载速度 0B/S", L"status:已下载 0B/1.00MB", L"progress:10",
          L"speed:下载速度 512.00KB/S", L"status:已下载 512.00KB/1.00MB", L"progress:40",
          L"speed:下载速度 512.00KB/S", L"status:已下载 1.00MB/1.00MB", L"progress:70",
          L"progress:70", L"hidespeed", L"finished:4724"},
         70},
        {"an empty file finishes with the total still 0",
         {Running(0, 0, 0), Finished(0)},
         JobOutcome::Complete,
         {L"progress:70", L"hidespeed", L"finished:4724"},
         70},
        {"finished before the first poll",
         {Finished(300)},
         JobOutcome::Complete,
         {L"speed:下载速度 0B/S", L"status:已下载 300B/300B", L"progress:70", L"progress:70", L"hidespeed",
          L"finished:4724"},
         70},
        {"the server gone a while: waiting instead of the amount, then on from the last byte",
         {Running(2048, 1024, 1024), Waiting(2048, 1024), Waiting(2048, 1024), Finished(2048)},
         JobOutcome::Complete,
         {L"speed:下载速度 0B/S", L"status:已下载 1.00KB/2.00KB", L"progress:40",
          L"hidespeed", std::wstring(L"status:") + kJobWaitingText,
          L"hidespeed", std::wstring(L"status:") + kJobWaitingText,
          L"speed:下载速度 1.00KB/S", L"status:已下载 2.00KB/2.00KB", L"progress:70",
          L"progress:70", L"hidespeed", L"finished:4724"},
         70},
        {"the engine gives up",
         {Running(2048, 0, 0), Running(2048, 1024, 1024), Failed()},
         JobOutcome::Failed,
         {L"speed:下载速度 0B/S", L"status:已下载 0B/2.00KB", L"progress:10",
          L"speed:下载速度 1.00KB/S", L"status:已下载 1.00KB/2.00KB", L"progress:40",
          L"hidespeed", L"hidehint", kFailedStatus, L"box:提示:下载失败"},
         10},
        {"the disk fills up: its text, and the failure page",
         {Running(2048, 1024, 1024), Failed(112)},
         JobOutcome::DiskFull,
         {L"speed:下载速度 0B/S", L"status:已下载 1.00KB/2.00KB", L"progress:40",
          L"hidespeed", L"hidehint", std::wstring(L"status:") + kJobDiskFullText,
          std::wstring(L"failure:警告:") + kJobDiskFullText},
         10},
        {"a file the engine cannot write for another reason is a failed download",
         {Failed(5)},
         JobOutcome::Failed,
         {L"hidespeed", L"hidehint", kFailedStatus, L"box:提示:下载失败"},
         10},
        {"the engine stops answering",
         {Running(0, 0, 0), std::nullopt},
         JobOutcome::Abandoned,
         {L"hidespeed", L"hidehint", kFailedStatus},
         10},
        {"no report at all",
         {std::nullopt},
         JobOutcome::Abandoned,
         {L"hidespeed", L"hidehint", kFailedStatus},
         10},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.engine.reports = c.reports;
        EXPECT_EQ(f.Run(), c.outcome) << c.what;
        EXPECT_EQ(f.host->events, c.events) << c.what;
        EXPECT_EQ(f.host->context.Progress, c.progress) << c.what;
        EXPECT_EQ(f.engine.deleted, std::vector<uint32_t>{41}) << c.what << ": the task is deleted";
        EXPECT_EQ(f.host->context.DownloadRunning, c.outcome == JobOutcome::Complete ? 1 : 0)
            << c.what << ": a stopped job no longer counts as downloading";
    }
}

TEST(DownloadJob, FailureIsLoggedWithTheSystemsCode) {
    Fixture f;
    f.engine.reports = {Failed(112)};
    HostLog::Take();
    f.Run();
    const std::vector<HostLog::Line> lines = HostLog::Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, L"failed: http://h/files/player.rar (engine failure 3, error 112)");
}

TEST(DownloadJob, SpeedIsTheTransferBetweenPollsAndTheBarStaysInItsShare) {
    Fixture f(0, 30);
    // Re-fetched bytes count for the speed but not for the amount; a report
    // beyond the total must not reach into the next stage's share.
    f.engine.reports = {Running(4096, 0, 0), Running(4096, 3072, 1024), Running(4096, 9216, 4096),
                        Running(4096, 9216, 5000), TaskSample{kTaskFinished, 4096, 9216, 4096}};
    ASSERT_EQ(f.Run(), JobOutcome::Complete);
    std::vector<std::wstring> speeds, bars;
    for (const std::wstring& e : f.host->events) {
        if (e.rfind(L"speed:", 0) == 0) speeds.push_back(e);
        if (e.rfind(L"progress:", 0) == 0) bars.push_back(e);
    }
    EXPECT_EQ(speeds, (Events{L"speed:下载速度 0B/S", L"speed:下载速度 3.00KB/S", L"speed:下载速度 6.00KB/S",
                              L"speed:下载速度 0B/S", L"speed:下载速度 0B/S"}));
    EXPECT_EQ(bars, (Events{L"progress:0", L"progress:7", L"progress:30", L"progress:30", L"progress:30",
                            L"progress:30"}));
    EXPECT_EQ(f.engine.pausedMs, 5000u) << "one second per poll and one before handing over";
}

TEST(DownloadJob, ReportThatNeverChangesIsAbandoned) {
    Fixture f;
    f.engine.reports = {Running(8192, 100, 100)};
    EXPECT_EQ(f.Run(), JobOutcome::Abandoned);
    EXPECT_EQ(f.engine.queries, kStalledPollLimit + 1);
    EXPECT_EQ(f.host->events.back(), kFailedStatus);
}

TEST(DownloadJob, EngineIsPreparedOnceAndAnUnusableOneEndsTheRun) {
    struct Case {
        const char* what;
        bool loads;
        std::vector<int> initAnswers;
        JobOutcome outcome;
        int initCalls;
    };
    const Case cases[] = {
        {"loads and initialises", true, {}, JobOutcome::Complete, 1},
        {"init ready on the third try", true, {5, 5, 0}, JobOutcome::Complete, 3},
        {"init never ready", true, std::vector<int>(kInitAttempts, 7), JobOutcome::Refused, kInitAttempts},
        {"cannot be loaded", false, {}, JobOutcome::Refused, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.engine.ready = false;
        f.engine.loads = c.loads;
        f.engine.initAnswers = c.initAnswers;
        f.engine.reports = {Finished(0)};
        EXPECT_EQ(f.Run(), c.outcome) << c.what;
        EXPECT_EQ(f.engine.initCalls, c.initCalls) << c.what;
        EXPECT_EQ(f.host->events.front(), L"status:正在获取软件信息...") << c.what;
        if (c.outcome == JobOutcome::Refused) {
            EXPECT_EQ(f.host->events.back(), L"failure:警告") << c.what;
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

TEST(DownloadJob, TaskTheEngineRefusesStopsTheJobWithoutATaskToDelete) {
    Fixture f;
    f.engine.startsTasks = false;
    f.engine.reports = {Finished(10)};
    EXPECT_EQ(f.Run(), JobOutcome::Abandoned);
    EXPECT_EQ(f.engine.queries, 0);
    EXPECT_TRUE(f.engine.deleted.empty());
    EXPECT_EQ(f.host->events, (Events{L"hidespeed", L"hidehint", kFailedStatus}));
}
