#include "download/DownloadThread.h"
#include "download/DownloadEngine.h"
#include "log/SetupLog.h"
#include "net/PackageCheck.h"
#include "net/UrlEscape.h"
#include "sys/Files.h"
#include "sys/Pause.h"
#include "sys/Thread.h"

#include <windows.h>

namespace {

// What the engine is asked for: no limit.
constexpr uint32_t kUnlimitedBytesPerSecond = 4294967295u;

}  // namespace

StageReport DllJobEngine::Load(StageHost& host) {
    std::wstring folder;
    // Held from their check until the engine is loaded: nothing is swapped in between.
    sys::HeldFiles hold;
    const StageReport ensured = EnsureDownloadEngine(host, &folder, source_, &hold);
    if (ensured.outcome != Outcome::Done) return ensured;
    if (DownloadEngine::Load(folder + L"\\download_engine.dll")) return {};
    return StageReport::Of(Outcome::EngineUnavailable);
}

int DllJobEngine::Init() { return DownloadEngine::Init(0); }

bool DllJobEngine::StartTask(const DownloadJob& job, uint32_t* taskId) {
    const bool unfinished = DownloadEngine::IsTempfileExist(job.TargetPath()) != 0;
    // The engine takes ANSI text: in its wire form the URL survives any code page.
    const std::wstring url = WireUrl(job.url);
    const int created =
        unfinished ? DownloadEngine::CreateContinuedTask(url.c_str(), L"", job.saveFolder.c_str(),
                                                         job.fileName.c_str(), taskId)
                   : DownloadEngine::CreateNewTask(url.c_str(), L"", L"task-1", job.saveFolder.c_str(),
                                                   job.fileName.c_str(), taskId);
    SetupLog::Write(L"download", std::wstring(unfinished ? L"continued" : L"new") + L" task " +
                                     std::to_wstring(*taskId) + L" for " + job.url + L": " +
                                     std::to_wstring(created));
    if (created != 0) return false;
    DownloadEngine::SetTaskType(*taskId, 0);
    DownloadEngine::SetSpeedLimit(kUnlimitedBytesPerSecond);
    DownloadEngine::StartTask(*taskId);
    return true;
}

bool DllJobEngine::Query(uint32_t taskId, TaskSample& sample) {
    EngineTaskInfo info = {};
    if (DownloadEngine::QueryTaskInfo(taskId, &info) != 0) return false;
    sample.state = info.state;
    sample.total = info.totalSize;
    sample.transferred = info.transferred;
    sample.downloaded = info.downloaded;
    sample.waiting = info.failedInRow > 0;
    sample.failure = info.failure;
    sample.systemError = info.systemError;
    return true;
}

void DllJobEngine::DeleteTask(uint32_t taskId) { DownloadEngine::DeleteTask(taskId); }

void DllJobEngine::Pause(unsigned milliseconds) { sys::Pause(milliseconds); }

unsigned long DllJobEngine::NowMs() { return GetTickCount(); }

PackageCheck DllJobEngine::CheckFile(const DownloadJob& job) {
    return CheckPackageFile(job.TargetPath(), job.expectedSha256);
}

bool ThreadDownloadLauncher::FileExists(const std::wstring& path) { return sys::PathExists(path); }

bool ThreadDownloadLauncher::Launch(std::unique_ptr<DownloadJob> job) {
    std::shared_ptr<DownloadJob> shared(std::move(job));
    JobEngine* engine = &engine_;
    // DownloadThread: the job's whole life, from the engine's first use to its end.
    if (sys::StartWorkerThread([shared, engine] { RunDownloadJob(*shared, *engine); })) return true;
    SetupLog::Write(L"download", L"cannot start a download thread (error " + std::to_wstring(GetLastError()) + L")");
    return false;
}

// A run holds what it keeps with read sharing only: asking to delete it fails.
bool ThreadDownloadLauncher::HeldByAnotherRun(const std::wstring& path) {
    FileHandle file(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file && GetLastError() == ERROR_SHARING_VIOLATION;
}

DownloadLauncher& SystemDownloadLauncher() {
    // Never destroyed: a worker may still use them while the process exits.
    static DllJobEngine* engine = new DllJobEngine(DefaultEngineSource());
    static ThreadDownloadLauncher* launcher = new ThreadDownloadLauncher(*engine);
    return *launcher;
}
