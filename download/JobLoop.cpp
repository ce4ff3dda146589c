#include "download/JobLoop.h"
#include "download/FormatSize.h"
#include "log/SetupLog.h"

#include <algorithm>

const wchar_t* const kJobFailedText = L"下载失败,请检查网络后重新安装";
const wchar_t* const kJobWaitingText = L"网络连接中断,正在等待网络恢复...";
const wchar_t* const kJobDiskFullText = L"安装失败,磁盘空间不足，请清理磁盘!";

namespace {

constexpr unsigned kPollMs = 1000;
constexpr unsigned kBoxOk = 0;  // MB_OK

bool PrepareEngine(StageHost& host, JobEngine& engine) {
    host.SetStatus(L"正在获取软件信息...");
    if (!engine.Load(host)) return false;
    for (int attempt = 1; attempt <= kInitAttempts; ++attempt) {
        const int result = engine.Init();
        if (result == 0) return true;
        SetupLog::Write(L"download", L"engine init answered " + std::to_wstring(result) + L" (attempt " +
                                         std::to_wstring(attempt) + L")");
        if (attempt < kInitAttempts) engine.Pause(kInitPauseMs);
    }
    return false;
}

void ShowProgress(const DownloadJob& job, const TaskSample& s, uint64_t previousTransferred) {
    StageHost& host = *job.host;
    host.SetSpeed(L"下载速度 " + FormatSize(s.transferred - previousTransferred) + L"/S");
    host.SetStatus(L"已下载 " + FormatSize(s.downloaded) + L"/" + FormatSize(s.total));
    // An engine that reports more than the total must not push the bar into the next stage's share.
    const double share = static_cast<double>(std::min(s.downloaded, s.total)) / static_cast<double>(s.total);
    host.SetProgress(host.Context().Progress + static_cast<int>(share * job.weight));
}

JobOutcome Complete(const DownloadJob& job, JobEngine& engine) {
    StageHost& host = *job.host;
    InstallContext& ctx = host.Context();
    ctx.Progress += job.weight;
    host.SetProgress(ctx.Progress);
    host.HideSpeed();
    SetupLog::Write(L"download", L"complete: " + job.TargetPath());
    engine.Pause(kPollMs);
    host.StageFinished(job.completionMessage);
    return JobOutcome::Complete;
}

bool SameReport(const TaskSample& a, const TaskSample& b) {
    return a.state == b.state && a.total == b.total && a.transferred == b.transferred &&
           a.downloaded == b.downloaded && a.waiting == b.waiting;
}

// The engine's last report is left in sample.
JobOutcome Poll(const DownloadJob& job, JobEngine& engine, uint32_t taskId, TaskSample& sample) {
    if (!engine.Query(taskId, sample)) return JobOutcome::Abandoned;
    uint64_t previous = sample.transferred;
    int unchanged = 0;
    for (;;) {
        if (sample.waiting && sample.state != kTaskFinished && sample.state != kTaskFailed) {
            job.host->HideSpeed();
            job.host->SetStatus(kJobWaitingText);
        } else if (sample.total != 0) {
            ShowProgress(job, sample, previous);
        }
        previous = sample.transferred;
        // Finished also with the total still 0: an empty file is complete too.
        if (sample.state == kTaskFinished) return Complete(job, engine);
        if (sample.state == kTaskFailed) return JobOutcome::Failed;
        engine.Pause(kPollMs);
        TaskSample next;
        if (!engine.Query(taskId, next)) {
            SetupLog::Write(L"download", L"engine has no report for task " + std::to_wstring(taskId));
            return JobOutcome::Abandoned;
        }
        unchanged = SameReport(next, sample) ? unchanged + 1 : 0;
        if (unchanged >= kStalledPollLimit) {
            SetupLog::Write(L"download", L"no progress for " + std::to_wstring(unchanged) + L" s, giving up");
            return JobOutcome::Abandoned;
        }
        sample = next;
    }
}

// The run stays on its page: say so in the window rather than leave a frozen
// bar under a hint that asks the user to wait.
void ReportStopped(const DownloadJob& job, const wchar_t* status = kJobFailedText) {
    StageHost& host = *job.host;
    host.HideSpeed();
    host.HideHint();
    host.SetStatus(status);
    if (job.running) *job.running = 0;
}

bool DiskFullError(uint32_t error) { return error == 112 || error == 39; }  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL

}  // namespace

JobOutcome RunDownloadJob(const DownloadJob& job, JobEngine& engine) {
    StageHost& host = *job.host;
    if (!engine.ready) {
        if (!PrepareEngine(host, engine)) {
            SetupLog::Write(L"download", L"no usable download engine");
            if (job.running) *job.running = 0;
            host.ShowInstallFailure(L"警告");
            return JobOutcome::Refused;
        }
        engine.ready = true;
    }
    uint32_t taskId = 0;
    if (!engine.StartTask(job, &taskId)) {
        SetupLog::Write(L"download", L"engine refused the task for " + job.url);
        ReportStopped(job);
        return JobOutcome::Abandoned;
    }
    TaskSample last;
    JobOutcome outcome = Poll(job, engine, taskId, last);
    engine.DeleteTask(taskId);
    if (outcome == JobOutcome::Complete) return outcome;
    if (outcome != JobOutcome::Failed) {
        SetupLog::Write(L"download", L"abandoned: " + job.url);
        ReportStopped(job);
        return outcome;
    }
    SetupLog::Write(L"download", L"failed: " + job.url + L" (engine failure " + std::to_wstring(last.failure) +
                                     L", error " + std::to_wstring(last.systemError) + L")");
    if (DiskFullError(last.systemError)) {
        ReportStopped(job, kJobDiskFullText);
        host.ShowFailureBox(kJobDiskFullText, L"警告");
        return JobOutcome::DiskFull;
    }
    ReportStopped(job);
    host.ShowBox(L"下载失败", L"提示", kBoxOk);
    return outcome;
}
