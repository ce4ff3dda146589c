#pragma once
#include "stage/WindowMessages.h"
#include <windows.h>

#include <string>

// One run per application id on the machine's session: the first copy holds a
// named record with its process id and, once it exists, its window; a later
// copy asks that window to come forward and ends.
enum class RunClaim {
    First,      // this copy runs
    Forwarded,  // another copy runs; its window was asked to come forward
    Another,    // another copy runs, but its window could not be reached
};

// Tried once after the hand-over step, before anything of the run is touched.
RunClaim ClaimRun(const std::wstring& appId);

// The first copy's window, for a later copy to bring forward.
void PublishRunWindow(HWND window);

