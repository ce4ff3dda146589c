#pragma once
// The body of a task's worker thread: one HTTP(S) download through WinINet
// into the target's temporary file, resumed after drops and stalls.
#include <windows.h>

#include <stdint.h>

#include <mutex>
#include <string>

#include "DownloadEngine.h"

struct TaskRequest {
    std::wstring url;
    std::wstring referer;  // empty = none
    std::wstring target;   // save folder + file name
};

// The figures query_task_info reports, written by the worker and read by any
// thread.
class TaskStatus {
public:
    void Snapshot(EngineTaskInfo* out) const;
    int32_t State() const;
    void SetState(int32_t state);
    void Fail(int32_t failure, DWORD error);
    // A request is about to go out, asking for the body from `resumedFrom`.
    void BeginAttempt(uint64_t resumedFrom);
    void SetHttpStatus(int status);
    void SetError(DWORD error);
    void SetFailedInRow(int count);
    void SetTotal(uint64_t total);
    void SetHeld(uint64_t held);
    // `bytes` more arrived; the file now holds `held` bytes.
    void Received(uint64_t bytes, uint64_t held);

private:
    mutable std::mutex lock_;
    EngineTaskInfo info_ = {};
};

// How long a connection may deliver nothing before it is given up and the
// download resumed on a new one: 30 s, or DOWNLOAD_ENGINE_STALL_MS for tests.
DWORD StallLimitMs();

// How long a task keeps trying while no byte arrives (the server gone, the
// network down) before it fails: 2 minutes, or DOWNLOAD_ENGINE_OUTAGE_MS for
// tests.
DWORD OutageLimitMs();

// Runs the download until it finished, failed for good or `stop` was
// signalled; leaves the outcome in *status. `continued` resumes the bytes an
// earlier run left in the temporary file when the server still has the same
// file; otherwise the download starts from zero.
void RunTransfer(const TaskRequest& request, bool continued, HANDLE stop, TaskStatus* status);
