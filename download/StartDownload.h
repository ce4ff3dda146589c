#pragma once
#include "download/DownloadJob.h"
#include "download/PackageNames.h"

#include <memory>
#include <string>

// What starting a download needs of the system; the Windows one checks the
// disk and runs each job on a worker thread. Tests give their own.
class DownloadLauncher {
public:
    virtual ~DownloadLauncher() = default;
    virtual bool FileExists(const std::wstring& path) = 0;
    // Starts a worker for the job; false when none could be started.
    virtual bool Launch(std::unique_ptr<DownloadJob> job) = 0;
    // True when another live run holds the file (a finished run keeps its
    // game's package until its window goes): this run must neither read nor
    // delete it.
    virtual bool HeldByAnotherRun(const std::wstring& /*path*/) { return false; }
};

DownloadLauncher& SystemDownloadLauncher();

// Starts the download of `package` from `url` into the temporary folder;
// *localPath receives the local file path. *started is 1 while a download
// worker runs, 0 otherwise. The job ends the stage with `done` and its report
// (DownloadJob, JobLoop.h). A name whose file another live run holds is not
// taken: the package gets the next free name instead. A file that is already
// there counts as downloaded: `done` is handled (Done) before this returns, and the stage that
// uses the file checks its hash. A URL without a usable file name, or no
// worker, ends the stage at once with NoFileName or DownloadNotStarted.
void StartDownload(const StageHostRef& host, Package package, const std::wstring& url, volatile long* started,
                   ProgressMessage done, std::wstring* localPath,
                   DownloadLauncher& launcher = SystemDownloadLauncher());

// Where StartDownload keeps the package of `url` in the temporary folder;
// empty when the URL names no usable file.
std::wstring RunPackagePath(const InstallContext& ctx, const std::wstring& url, RunPackage which);
