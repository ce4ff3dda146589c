#include "sys/MachineLock.h"
#include "sys/Handles.h"
#include "sys/Thread.h"

#include <windows.h>

#include <atomic>

namespace sys {

struct MachineLock::State {
    Handle letGo{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> held{false};
    std::atomic<bool> started{false};
};

namespace {

// The holder's whole life: wait, hold, let go, on this one thread.
void Hold(const std::shared_ptr<MachineLock::State>& state, const std::wstring& name,
          const std::function<void()>& waiting, const std::function<void(LockTaken)>& taken) {
    Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex || !state->letGo) {
        taken(LockTaken::Unguarded);
        return;
    }
    HANDLE both[2] = {mutex.get(), state->letGo.get()};
    DWORD got = WaitForMultipleObjects(2, both, FALSE, 0);
    bool waited = false;
    if (got == WAIT_TIMEOUT) {
        waited = true;
        waiting();
        got = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    }
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED_0) return;  // told to stop waiting
    state->held = true;
    taken(got == WAIT_ABANDONED_0 ? LockTaken::Abandoned : waited ? LockTaken::AfterWait : LockTaken::Free);
    WaitForSingleObject(state->letGo.get(), INFINITE);
    state->held = false;
    ReleaseMutex(mutex.get());
}

}  // namespace

MachineLock::MachineLock() : state_(std::make_shared<State>()) {}

MachineLock::~MachineLock() { Release(); }

bool MachineLock::Acquire(const std::wstring& name, std::function<void()> waiting,
                          std::function<void(LockTaken)> taken) {
    if (state_->started.exchange(true)) return true;
    std::shared_ptr<State> state = state_;
    if (StartWorkerThread([state, name, waiting, taken] { Hold(state, name, waiting, taken); })) return true;
    state_->started = false;
    return false;
}

void MachineLock::Release() {
    if (state_->letGo) SetEvent(state_->letGo.get());
}

bool MachineLock::Held() const { return state_->held; }

}  // namespace sys
