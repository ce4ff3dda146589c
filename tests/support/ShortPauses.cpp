#include "support/ShortPauses.h"
#include "sys/Pause.h"

#include <windows.h>

#include <mutex>

namespace testsupport {

namespace {

std::mutex lock;
std::vector<unsigned long> asked;

void ShortPause(unsigned long milliseconds) {
    {
        std::lock_guard<std::mutex> guard(lock);
        asked.push_back(milliseconds);
    }
    Sleep(milliseconds / kPauseDivisor);
}

// Before any test runs, and before any worker thread the tests start.
const bool installed = (sys::SetPauseHook(&ShortPause), true);

}  // namespace

std::vector<unsigned long> TakePauses() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<unsigned long> taken;
    taken.swap(asked);
    return taken;
}

}  // namespace testsupport
