#include "download/StartDownload.h"
#include "log/SetupLog.h"
#include "net/SafeFileName.h"

void StartDownload(const StageHostRef& host, const std::wstring& url, volatile long* started,
                   ProgressMessage done, std::wstring* localPath, int weight, DownloadLauncher& launcher) {
    InstallContext& ctx = host->Context();
    auto job = std::make_unique<DownloadJob>();
    job->host = host;
    job->url = url;
    job->fileName = SafeFileNameFromUrl(url);
    job->saveFolder = ctx.TempFolder;
    job->completionMessage = done;
    job->weight = weight;
    job->running = started;
    *localPath = job->TargetPath();

    if (job->fileName.empty()) {
        SetupLog::Write(L"download", L"no usable file name in " + url);
        *started = 0;
        host->ShowInstallFailure(L"警告");
        return;
    }
    if (launcher.FileExists(*localPath)) {
        SetupLog::Write(L"download", L"already present: " + *localPath);
        ctx.Progress = host->ProgressBarValue() + weight;
        host->SetProgress(ctx.Progress);
        *started = 0;
        host->StageFinished(done);
        return;
    }
    // Set before the worker runs; its completion handler clears it.
    *started = 1;
    SetupLog::Write(L"download", L"start " + url + L" -> " + *localPath);
    if (!launcher.Launch(std::move(job))) {
        *started = 0;
        host->ShowInstallFailure(L"警告");
    }
}
