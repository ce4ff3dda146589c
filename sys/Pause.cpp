/*
 * Sends every pause through a hook held in an atomic, so a test can swap it safely while other
 * threads pause.
 */
#include "sys/Pause.h"

#include <windows.h>

#include <atomic>

namespace sys {

namespace {
std::atomic<PauseHook> hook{nullptr};
}  // namespace

void Pause(unsigned long milliseconds) {
    if (PauseHook h = hook.load()) return h(milliseconds);
    Sleep(milliseconds);
}

void SetPauseHook(PauseHook h) { hook.store(h); }

}  // namespace sys
