#pragma once
#include <functional>

namespace sys {

// Runs work on a new thread that nobody joins (the install flow's workers end
// their stage themselves). False when no thread could be started; work is then
// dropped without running.
bool StartWorkerThread(std::function<void()> work);

}  // namespace sys
