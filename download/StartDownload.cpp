/*
 * Starts one package download. The local name comes from the run's URLs and its reserved files,
 * passing over names whose files another live run holds, and the job then goes to the launcher.
 * Each early end (no name, a file already present, or a worker that would not start) finishes the
 * stage at once with its report and leaves *started at 0.
 */
#include "download/StartDownload.h"
#include "download/PackageNames.h"
#include "log/SetupLog.h"

#include <vector>

namespace {

RunPackage RunPackageOf(Package package) {
    if (package == Package::NetFx) return RunPackage::NetFx;
    if (package == Package::Player) return RunPackage::Player;
    return RunPackage::Apk;
}

const std::wstring& ExpectedHash(const InstallContext& ctx, Package package) {
    if (package == Package::NetFx) return ctx.NetFxSha256;
    if (package == Package::Player) return ctx.PlayerSha256;
    return ctx.ApkSha256;
}

// The run's own files a package must not be taken for: its log (and the
// previous run's, kept beside it) and its icon.
std::wstring LocalName(const InstallContext& ctx, const std::wstring& url, RunPackage which,
                       const std::vector<std::wstring>& othersHold = {}) {
    RunDownloads run{ctx.NetFxUrl, ctx.PlayerUrl, ctx.ApkUrl, {}};
    (which == RunPackage::NetFx ? run.netFxUrl : which == RunPackage::Player ? run.playerUrl : run.apkUrl) = url;
    const std::wstring log = L"setup_" + ctx.AppId + L".log";
    // An icon path with no separator gives npos + 1, which is 0, so the whole path is reserved.
    run.reserved = {log, RotatedLogPath(log), ctx.IconPath.substr(ctx.IconPath.find_last_of(L"\\/") + 1)};
    run.reserved.insert(run.reserved.end(), othersHold.begin(), othersHold.end());
    return PackageFileName(run, which);
}

// The package's name, passing over the names whose files other live runs hold.
std::wstring FreeLocalName(const InstallContext& ctx, const std::wstring& url, RunPackage which,
                           DownloadLauncher& launcher) {
    std::vector<std::wstring> held;
    std::wstring name = LocalName(ctx, url, which);
    // At most 16 held names are passed over. Each one joins the reserved names, so the next call
    // steps aside, e.g. from "game.apk" to "apk_game.apk".
    while (!name.empty() && held.size() < 16 && launcher.HeldByAnotherRun(ctx.TempFolder + name)) {
        SetupLog::Write(L"download", ctx.TempFolder + name + L" is held by another run: not taken");
        held.push_back(name);
        name = LocalName(ctx, url, which, held);
    }
    return name;
}

}  // namespace

std::wstring RunPackagePath(const InstallContext& ctx, const std::wstring& url, RunPackage which) {
    // No launcher is asked here, so a name that another run holds is not passed over as it is in
    // StartDownload.
    const std::wstring name = LocalName(ctx, url, which);
    return name.empty() ? name : ctx.TempFolder + name;
}

void StartDownload(const StageHostRef& host, Package package, const std::wstring& url, volatile long* started,
                   ProgressMessage done, std::wstring* localPath, DownloadLauncher& launcher) {
    InstallContext& ctx = host->Context();
    auto job = std::make_unique<DownloadJob>();
    job->host = host;
    job->url = url;
    job->fileName = FreeLocalName(ctx, url, RunPackageOf(package), launcher);
    job->saveFolder = ctx.TempFolder;
    job->completionMessage = done;
    job->package = package;
    job->expectedSha256 = ExpectedHash(ctx, package);
    job->running = started;
    *localPath = job->TargetPath();
    // Cleared so that the stage using the file checks its hash again, also for a file found
    // already present.
    ctx.HashChecked[static_cast<int>(package)] = false;

    if (job->fileName.empty()) {
        SetupLog::Write(L"download", L"no usable file name in " + url);
        *started = 0;
        return host->StageFinished(done, StageReport::Of(Outcome::NoFileName));
    }
    if (launcher.FileExists(*localPath)) {
        SetupLog::Write(L"download", L"already present: " + *localPath);
        *started = 0;
        return host->StageFinished(done);
    }
    // Set before the worker runs; its completion handler clears it.
    *started = 1;
    SetupLog::Write(L"download", L"start " + url + L" -> " + *localPath);
    if (!launcher.Launch(std::move(job))) {
        *started = 0;
        host->StageFinished(done, StageReport::Of(Outcome::DownloadNotStarted));
    }
}
