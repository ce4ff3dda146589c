#pragma once
#include <atomic>
#include <functional>

// Signals between a request running on a thread of its own and its caller.
class RequestSignals {
public:
    RequestSignals();

    // Request side: bytes arrived (or the answer's headers); restarts the idle clock.
    void Progress();
    // Request side: the caller has given up. Stop at the next step, and from
    // now on touch nothing but what the job owns or shares by pointer.
    bool Abandoned() const { return state_.load() == kAbandoned; }

    // Caller side.
    unsigned long LastProgress() const { return lastProgress_.load(); }
    bool Finish() { return Move(kFinished); }
    bool Abandon() { return Move(kAbandoned); }

private:
    enum { kRunning, kFinished, kAbandoned };
    bool Move(int to) {
        int expected = kRunning;
        return state_.compare_exchange_strong(expected, to);
    }
    std::atomic<unsigned long> lastProgress_;
    std::atomic<int> state_{kRunning};
};

enum class RunEnd {
    Finished,   // the job returned within the limits
    Idle,       // no progress for idleMs
    Deadline,   // still running after deadlineMs in all
    NoThread,   // the thread could not be started; the job did not run
};

// Runs job on a thread of its own and waits for it within the limits
// (milliseconds, 0: no such limit). On anything but Finished the job is left
// behind: it goes on until its blocking call returns (WinINet's own time-outs
// see to that), sees Abandoned() and ends. What the job writes and the caller
// reads must therefore be held by shared pointers, and the caller may read it
// only after Finished.
RunEnd RunOnRequestThread(std::function<void(RequestSignals&)> job, unsigned long idleMs,
                          unsigned long deadlineMs);
