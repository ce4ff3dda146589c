#pragma once
#include "download/DownloadJob.h"
#include "net/PackageCheck.h"

#include <atomic>
#include <cstdint>

// One poll of an engine task.
struct TaskSample {
    int32_t state = 0;          // kTaskFinished, kTaskFailed; anything else: still running
    uint64_t total = 0;         // file size, 0 until known
    uint64_t transferred = 0;   // bytes received so far, fetched-again ones included
    uint64_t downloaded = 0;    // bytes of the file held so far
    bool waiting = false;       // the server cannot be reached; the engine keeps trying
    int32_t failure = 0;        // the engine's kind of failure, once failed
    uint32_t systemError = 0;   // the system's code of the engine's last error, 0 if none
};

constexpr int32_t kTaskFinished = 11;
constexpr int32_t kTaskFailed = 12;

// The download engine as a job drives it. The setup's one is download_engine.dll
// (DownloadThread.h); tests give their own.
class JobEngine {
public:
    virtual ~JobEngine() = default;

    // Fetches the engine when it is missing and loads it: Done, or why not
    // (EngineUnavailable, or the engine's package damaged); the reason is logged.
    virtual StageReport Load(StageHost& host) = 0;
    virtual int Init() = 0;  // 0 = ready
    // Creates and starts the task that downloads the job's URL to its target,
    // continuing an unfinished download of that target. False when the engine
    // refused it (no task exists then).
    virtual bool StartTask(const DownloadJob& job, uint32_t* taskId) = 0;
    // False when the engine has no report for the task.
    virtual bool Query(uint32_t taskId, TaskSample& sample) = 0;
    virtual void DeleteTask(uint32_t taskId) = 0;
    virtual void Pause(unsigned milliseconds) = 0;
    virtual unsigned long NowMs() = 0;
    // The finished file against the job's hash; one that fails is deleted.
    virtual PackageCheck CheckFile(const DownloadJob& job) = 0;

    // Set once Load and Init succeeded; later jobs skip both.
    std::atomic<bool> ready{false};
};

enum class JobOutcome {
    Complete,   // the file is there and passed its hash (or has none)
    Damaged,    // the file failed its hash and was deleted
    Failed,     // the engine gave up on the task
    DiskFull,   // the engine could not write for a full disk
    Abandoned,  // the engine stopped answering or made no progress for too long
    Refused,    // no engine: it could not be fetched, unpacked or loaded
};

// Runs one download job on the calling (worker) thread: loads the engine on
// first use, starts the task, polls it once a second and shows the amount and
// the speed, reporting the job's progress within its share of the bar; while
// the engine waits for the network, kJobWaitingText instead of the amount,
// the speed hidden. A finished file is checked against its hash during the
// second's wait before the hand-over. Every ending ends the stage with the
// job's completion message and its report (Done, PackageDamaged,
// DownloadFailed, DiskFull, DownloadStopped, EngineUnavailable), the job's
// running flag cleared; a failure is logged with the engine's failure and the
// system's code. The engine task is deleted in every ending that created one.
JobOutcome RunDownloadJob(const DownloadJob& job, JobEngine& engine);

// Init is tried this many times, kInitPauseMs apart, before the engine counts as unusable.
constexpr int kInitAttempts = 10;
constexpr unsigned kInitPauseMs = 300;
// A task whose report has not changed for this many polls (one a second) is
// abandoned: the engine bounds its own retries well below this.
constexpr int kStalledPollLimit = 600;

// The status line while the engine waits for the server to answer again.
extern const wchar_t* const kJobWaitingText;
