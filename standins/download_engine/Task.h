#pragma once
// One download task and the worker thread that runs it.
#include <windows.h>

#include <stdint.h>

#include <memory>
#include <mutex>

#include "Transfer.h"

class Task : public std::enable_shared_from_this<Task> {
public:
    Task(TaskRequest request, bool continued);
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Starts the worker, or continues the download of a stopped or failed task
    // from its temporary file. 0 when a worker runs or the task is finished;
    // non-zero when the thread cannot start or an earlier worker has not
    // ended yet.
    int Start();
    // Asks the worker to end and waits up to waitMs for it; true when it ended.
    // A worker blocked in a stalled read ends by itself once the read times
    // out: it holds its own references to the task and to this module, so the
    // caller may forget the task and free the library meanwhile.
    bool Stop(DWORD waitMs);
    void Snapshot(EngineTaskInfo* info) const { status_.Snapshot(info); }
    int32_t Failure() const;

private:
    static DWORD WINAPI ThreadMain(void* param);
    bool WorkerAlive() const;

    const TaskRequest request_;
    bool continued_;
    TaskStatus status_;
    std::mutex lock_;  // thread_ and continued_
    HANDLE stop_;
    HANDLE thread_ = nullptr;
};
