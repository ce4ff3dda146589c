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

// The holder's whole life: wait, hold, let go, on this one thread. A lock
// that cannot be made or waited for is "held" unguarded, so that the caller
// goes on (and lets go) as it would with it.
void Hold(const std::shared_ptr<MachineLock::State>& state, const std::wstring& name,
          const std::function<void()>& waiting, const std::function<void(LockTaken)>& taken) {
    Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    LockTaken how = LockTaken::Unguarded;
    if (mutex && state->letGo) {
        // The stop first: when both are signalled the lowest index wins, and
        // a wait given up must not take a lock that came free meanwhile.
        HANDLE both[2] = {state->letGo.get(), mutex.get()};
        DWORD got = WaitForMultipleObjects(2, both, FALSE, 0);
        const bool waited = got == WAIT_TIMEOUT;
        if (waited) {
            waiting();
            got = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        }
        if (got == WAIT_OBJECT_0) return;  // told to stop waiting
        if (got == WAIT_OBJECT_0 + 1) how = waited ? LockTaken::AfterWait : LockTaken::Free;
        else if (got == WAIT_ABANDONED_0 + 1) how = LockTaken::Abandoned;
        else mutex.reset();
    }
    state->held = true;
    taken(how);
    if (state->letGo) WaitForSingleObject(state->letGo.get(), INFINITE);
    state->held = false;
    if (mutex) ReleaseMutex(mutex.get());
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
    state_->held = false;  // for the caller, at once; the holder lets go as soon as it sees the event
    if (state_->letGo) SetEvent(state_->letGo.get());
}

bool MachineLock::Held() const { return state_->held; }

}  // namespace sys
