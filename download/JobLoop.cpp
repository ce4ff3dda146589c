/*
 * Runs one download job on a worker thread. It prepares the engine once per JobEngine, starts a
 * task, polls it once a second while updating the host's speed, amount and share, and turns the
 * ending into a JobOutcome and a StageReport. Every return of RunDownloadJob goes through End,
 * which clears the running flag and calls StageFinished once. The speed is the difference in
 * transferred bytes between polls that are kPollMs apart.
 */
#include "download/JobLoop.h"
#include "download/FormatSize.h"
#include "log/SetupLog.h"

#include <algorithm>

const wchar_t* const kJobWaitingText = L"网络连接中断,正在等待网络恢复...";

namespace {

constexpr unsigned kPollMs = 1000;

// At most kInitAttempts calls with kInitPauseMs between them: 9 pauses, 2700 ms in all.
StageReport PrepareEngine(StageHost& host, JobEngine& engine) {
    host.SetStatus(L"正在获取软件信息...");
    const StageReport loaded = engine.Load(host);
    if (loaded.outcome != Outcome::Done) return loaded;
    for (int attempt = 1; attempt <= kInitAttempts; ++attempt) {
        const int result = engine.Init();
        if (result == 0) return {};
        SetupLog::Write(L"download", L"engine init answered " + std::to_wstring(result) + L" (attempt " +
                                         std::to_wstring(attempt) + L")");
        if (attempt < kInitAttempts) engine.Pause(kInitPauseMs);
    }
    return StageReport::Of(Outcome::EngineUnavailable);
}

void ShowProgress(const DownloadJob& job, const TaskSample& s, uint64_t previousTransferred) {
    StageHost& host = *job.host;
    // Example: transferred goes from 1000000 to 1512000, giving "500.00KB/S". Refetched bytes
    // count toward the speed.
    host.SetSpeed(L"下载速度 " + FormatSize(s.transferred - previousTransferred) + L"/S");
    host.SetStatus(L"已下载 " + FormatSize(s.downloaded) + L"/" + FormatSize(s.total));
    host.ReportShare(s.downloaded, s.total);
}

// The whole file: its share is full, and its hash is checked within the
// second the hand-over waits anyway.
JobOutcome Complete(const DownloadJob& job, JobEngine& engine, uint64_t total) {
    StageHost& host = *job.host;
    host.ReportShare(total, total);
    host.HideSpeed();
    SetupLog::Write(L"download", L"complete: " + job.TargetPath());
    // The check is timed and the wait padded to one poll interval. A 300 ms check is followed by a
    // 700 ms pause; one over 1000 ms gets no pause. Unsigned subtraction also holds across a
    // tick-count wrap.
    const unsigned long start = engine.NowMs();
    const PackageCheck check = engine.CheckFile(job);
    const unsigned long spent = engine.NowMs() - start;
    if (spent < kPollMs) engine.Pause(kPollMs - static_cast<unsigned>(spent));
    if (job.package == Package::Player) host.Context().PlayerPackageVerified = check == PackageCheck::Matches;
    return check == PackageCheck::Damaged ? JobOutcome::Damaged : JobOutcome::Complete;
}

// failure and systemError are left out, so only changes in progress or state reset the stall
// count.
bool SameReport(const TaskSample& a, const TaskSample& b) {
    return a.state == b.state && a.total == b.total && a.transferred == b.transferred &&
           a.downloaded == b.downloaded && a.waiting == b.waiting;
}

// The engine's last report is left in sample.
JobOutcome Poll(const DownloadJob& job, JobEngine& engine, uint32_t taskId, TaskSample& sample) {
    if (!engine.Query(taskId, sample)) return JobOutcome::Abandoned;
    // Starts from the first report, so the first speed shown is "0B/S".
    uint64_t previous = sample.transferred;
    int unchanged = 0;
    for (;;) {
        // Waiting is shown only while the task has not ended.
        if (sample.waiting && sample.state != kTaskFinished && sample.state != kTaskFailed) {
            job.host->HideSpeed();
            job.host->SetStatus(kJobWaitingText);
        } else if (sample.total != 0) {
            ShowProgress(job, sample, previous);
        }
        previous = sample.transferred;
        // Finished also with the total still 0: an empty file is complete too.
        if (sample.state == kTaskFinished) return Complete(job, engine, sample.total);
        if (sample.state == kTaskFailed) return JobOutcome::Failed;
        engine.Pause(kPollMs);
        TaskSample next;
        if (!engine.Query(taskId, next)) {
            SetupLog::Write(L"download", L"engine has no report for task " + std::to_wstring(taskId));
            return JobOutcome::Abandoned;
        }
        // Counts identical reports in a row; any change resets it to 0, so 600 repeats mean about
        // ten minutes with no change.
        unchanged = SameReport(next, sample) ? unchanged + 1 : 0;
        if (unchanged >= kStalledPollLimit) {
            SetupLog::Write(L"download", L"no progress for " + std::to_wstring(unchanged) + L" s, giving up");
            return JobOutcome::Abandoned;
        }
        sample = next;
    }
}

// Refused falls through to EngineUnavailable.
StageReport ReportOf(JobOutcome outcome, const DownloadJob& job) {
    switch (outcome) {
    case JobOutcome::Complete: return {};
    case JobOutcome::Damaged: return StageReport::Damaged(job.package, Check::Hash);
    case JobOutcome::Failed: return StageReport::Of(Outcome::DownloadFailed);
    case JobOutcome::DiskFull: return StageReport::Of(Outcome::DiskFull);
    case JobOutcome::Abandoned: return StageReport::Of(Outcome::DownloadStopped);
    case JobOutcome::Refused: break;
    }
    return StageReport::Of(Outcome::EngineUnavailable);
}

// Hands the stage over with what happened.
JobOutcome End(const DownloadJob& job, JobOutcome outcome, const StageReport& report) {
    InstallContext& ctx = job.host->Context();
    if (outcome == JobOutcome::Complete) ctx.HashChecked[static_cast<int>(job.package)] = true;
    if (outcome == JobOutcome::Abandoned) SetupLog::Write(L"download", L"abandoned: " + job.url);
    // Cleared before StageFinished, so the stage is never handed over while still marked as
    // downloading.
    if (job.running) *job.running = 0;
    job.host->StageFinished(job.completionMessage, report);
    return outcome;
}

bool DiskFullError(uint32_t error) { return error == 112 || error == 39; }  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL

}  // namespace

// A Refused ending passes on the preparation's own report, such as a damaged engine package,
// rather than the one ReportOf would give.
JobOutcome RunDownloadJob(const DownloadJob& job, JobEngine& engine) {
    StageHost& host = *job.host;
    if (!engine.ready) {
        const StageReport prepared = PrepareEngine(host, engine);
        if (prepared.outcome != Outcome::Done) {
            SetupLog::Write(L"download", L"no usable download engine");
            return End(job, JobOutcome::Refused, prepared);
        }
        engine.ready = true;
    }
    uint32_t taskId = 0;
    if (!engine.StartTask(job, &taskId)) {
        SetupLog::Write(L"download", L"engine refused the task for " + job.url);
        return End(job, JobOutcome::Abandoned, ReportOf(JobOutcome::Abandoned, job));
    }
    TaskSample last;
    JobOutcome outcome = Poll(job, engine, taskId, last);
    // Deleted after every ending of Poll, since the task exists once StartTask succeeded.
    engine.DeleteTask(taskId);
    if (outcome == JobOutcome::Failed) {
        SetupLog::Write(L"download", L"failed: " + job.url + L" (engine failure " + std::to_wstring(last.failure) +
                                         L", error " + std::to_wstring(last.systemError) + L")");
        // Only a Failed outcome is turned into DiskFull, and only by the system code of the last
        // error.
        if (DiskFullError(last.systemError)) outcome = JobOutcome::DiskFull;
    }
    return End(job, outcome, ReportOf(outcome, job));
}
