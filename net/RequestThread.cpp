#include "net/RequestThread.h"
#include "sys/Handles.h"
#include "sys/Thread.h"

#include <windows.h>

#include <memory>

namespace {

struct Shared {
    std::function<void(RequestSignals&)> job;
    RequestSignals signals;
    Handle done;
};

// Milliseconds left until `since + limit`; negative once it has passed. Tick
// arithmetic is modular, so the 49-day wrap does no harm.
long Left(unsigned long since, unsigned long limit, unsigned long now) {
    return static_cast<long>(since + limit - now);
}

}  // namespace

RequestSignals::RequestSignals() : lastProgress_(GetTickCount()) {}

void RequestSignals::Progress() { lastProgress_.store(GetTickCount()); }

RunEnd RunOnRequestThread(std::function<void(RequestSignals&)> job, unsigned long idleMs,
                          unsigned long deadlineMs) {
    auto shared = std::make_shared<Shared>();
    shared->job = std::move(job);
    shared->done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!shared->done) return RunEnd::NoThread;

    const unsigned long start = GetTickCount();
    const bool started = sys::StartWorkerThread([shared] {
        try {
            shared->job(shared->signals);
        } catch (...) {
            // Out of memory inside the request: it ends like any failed one.
        }
        if (shared->signals.Finish()) SetEvent(shared->done.get());
    });
    if (!started) return RunEnd::NoThread;

    for (;;) {
        const unsigned long now = GetTickCount();
        long wait = 60000;
        RunEnd limit = RunEnd::Finished;
        if (idleMs) {
            wait = Left(shared->signals.LastProgress(), idleMs, now);
            limit = RunEnd::Idle;
        }
        if (deadlineMs && Left(start, deadlineMs, now) <= wait) {
            wait = Left(start, deadlineMs, now);
            limit = RunEnd::Deadline;
        }
        if (limit != RunEnd::Finished && wait <= 0) {
            // Lost the race to a job that just finished: take its result.
            if (!shared->signals.Abandon()) break;
            return limit;
        }
        if (WaitForSingleObject(shared->done.get(), static_cast<DWORD>(wait > 0 ? wait : 0)) == WAIT_OBJECT_0)
            break;
    }
    WaitForSingleObject(shared->done.get(), INFINITE);  // Finish() is followed by the event at once
    return RunEnd::Finished;
}
