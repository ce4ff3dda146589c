#pragma once
#include "stage/Outcome.h"

// How the run ended: decided by the flow (finished, or failed with which
// ending), or left open until the user leaves (cancelled).
enum class RunState { Open, Finished, Failed, Cancelled };
struct RunResult {
    RunState end = RunState::Open;
    Outcome ending = Outcome::Done;  // Failed: the ending that decided it
};

// Exit codes of a run, the same with and without a window.
constexpr int kExitInstalled = 0;    // the finish page was reached
constexpr int kExitCancelled = 1602; // the user ended the run
constexpr int kExitFailed = 1603;    // the run ended in a failure

inline int ExitCodeOf(const RunResult& result) {
    switch (result.end) {
    case RunState::Finished: return kExitInstalled;
    case RunState::Failed: return kExitFailed;
    case RunState::Open:
    case RunState::Cancelled: break;
    }
    return kExitCancelled;
}
