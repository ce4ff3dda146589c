#pragma once
#include <functional>
#include <memory>
#include <string>

namespace sys {

// How the lock came to its holder.
enum class LockTaken {
    Free,       // nobody held it
    AfterWait,  // another holder let go
    Abandoned,  // its holder ended without letting go (killed, or its process gone)
    Unguarded,  // the lock cannot be made or waited for: the caller goes on without it
};

// A machine-wide lock: a named mutex in the global namespace, waited for and
// held by a thread of its own for the whole span. A mutex belongs to the
// thread that holds it, so that thread's end (and with it the process's,
// however it ends) lets the lock go: the next waiter gets it as abandoned.
// The caller's threads never wait on it.
class MachineLock {
public:
    MachineLock();
    ~MachineLock();  // lets go
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // Starts the holder, once. It calls waiting() when the lock is held
    // elsewhere and it has to wait, then taken() once it holds the lock (or
    // cannot make it), on its own thread. False when no thread could be
    // started (nothing is called then).
    bool Acquire(const std::wstring& name, std::function<void()> waiting, std::function<void(LockTaken)> taken);

    // Lets go, or stops the wait; any time, from any thread, more than once.
    void Release();

    // True from taken() until Release() (unguarded too).
    bool Held() const;

    struct State;  // shared with the holder thread

private:
    std::shared_ptr<State> state_;
};

}  // namespace sys
