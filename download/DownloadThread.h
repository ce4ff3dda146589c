#pragma once
#include "download/EngineAcquire.h"
#include "download/JobLoop.h"
#include "download/StartDownload.h"

// The jobs' engine: download_engine.dll, fetched from source on first use.
class DllJobEngine final : public JobEngine {
public:
    explicit DllJobEngine(EngineSource source) : source_(std::move(source)) {}

    StageReport Load(StageHost& host) override;
    int Init() override;
    bool StartTask(const DownloadJob& job, uint32_t* taskId) override;
    bool Query(uint32_t taskId, TaskSample& sample) override;
    void DeleteTask(uint32_t taskId) override;
    void Pause(unsigned milliseconds) override;
    unsigned long NowMs() override;
    PackageCheck CheckFile(const DownloadJob& job) override;

private:
    EngineSource source_;
};

// Runs each job on a thread of its own against engine, which must outlive
// the threads.
class ThreadDownloadLauncher final : public DownloadLauncher {
public:
    explicit ThreadDownloadLauncher(JobEngine& engine) : engine_(engine) {}
    bool FileExists(const std::wstring& path) override;
    bool Launch(std::unique_ptr<DownloadJob> job) override;
    bool HeldByAnotherRun(const std::wstring& path) override;

private:
    JobEngine& engine_;
};
