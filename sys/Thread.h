#pragma once
#include <functional>

namespace sys {

// Runs work on a new thread of the run's own: its handle is kept until
// WaitForWorkers. False when no thread could be started; work is then dropped
// without running.
bool StartWorkerThread(std::function<void()> work);

// The run's end: waits up to boundMs in all for the workers still running,
// then lets go of every handle. Returns how many were still running; the
// process's end cuts them off (each stage is staged so that a stop anywhere
// leaves what the next run repairs).
int WaitForWorkers(unsigned long boundMs);

}  // namespace sys
