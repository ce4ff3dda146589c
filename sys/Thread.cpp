/*
 * Starts worker threads and keeps their handles in one process-wide list guarded by a mutex, so
 * that the run's end can wait for them. Each start first closes the handles of threads that have
 * already ended, which keeps the list short. WaitForWorkers takes the whole list at once and waits
 * on each handle within one shared time bound.
 */
#include "sys/Thread.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <vector>

namespace sys {

namespace {

DWORD WINAPI RunWork(void* param) {
    // Takes ownership of the heap copy made by StartWorkerThread and deletes it when the work
    // returns.
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(param));
    (*work)();
    return 0;
}

// The run's workers. Never destroyed: a worker may still start another while
// the process exits.
struct Workers {
    std::mutex lock;
    std::vector<HANDLE> handles;
};

Workers& RunWorkers() {
    static Workers* workers = new Workers();
    return *workers;
}

// Lets go of the threads that have ended. Called with the lock held.
void DropEnded(std::vector<HANDLE>& handles) {
    for (size_t i = 0; i < handles.size();) {
        if (WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) {
            CloseHandle(handles[i]);
            // Removal by swapping in the last handle; i is not advanced, so the moved handle is
            // checked too. The list's order is not kept.
            handles[i] = handles.back();
            handles.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace

bool StartWorkerThread(std::function<void()> work) {
    auto* param = new std::function<void()>(std::move(work));
    HANDLE thread = CreateThread(nullptr, 0, RunWork, param, 0, nullptr);
    if (thread == nullptr) {
        // The thread never ran, so the copy is freed here.
        delete param;
        return false;
    }
    Workers& workers = RunWorkers();
    std::lock_guard<std::mutex> hold(workers.lock);
    DropEnded(workers.handles);
    workers.handles.push_back(thread);
    return true;
}

int WaitForWorkers(unsigned long boundMs) {
    Workers& workers = RunWorkers();
    std::vector<HANDLE> handles;
    {
        std::lock_guard<std::mutex> hold(workers.lock);
        // The shared list is emptied under the lock and the waits run outside it, so workers can
        // still start others; threads started after the swap are not waited for.
        handles.swap(workers.handles);
    }
    const DWORD start = GetTickCount();
    int running = 0;
    for (HANDLE h : handles) {
        // Unsigned subtraction keeps the elapsed time right across GetTickCount's wrap. E.g. with
        // a bound of 5000, if the first wait took 3000 the next handle gets 2000, and once the
        // bound is spent later handles are only checked.
        const DWORD spent = GetTickCount() - start;
        const DWORD left = spent >= boundMs ? 0 : boundMs - spent;
        if (WaitForSingleObject(h, left) != WAIT_OBJECT_0) ++running;
        CloseHandle(h);
    }
    return running;
}

}  // namespace sys
