#pragma once
#include "flow/RunResult.h"

#include <string>

// Exit codes besides a run's own (flow/RunResult.h): decided before any run.
constexpr int kExitBadSwitches = 87;       // an unknown switch or a malformed value
constexpr int kExitAlreadyRunning = 1618;  // another copy runs for the same id

// Switches on the command line: "/S" (or "/SILENT"), "/LOG=path", "/?",
// case-insensitive, in any order; "-" and "--" do as "/" does ("-S",
// "--silent", "-LOG=path"). A tail whose first non-blank character is "/" or
// "-" is switches; any other tail is the relaunch hand-over's, whose forms
// start with a process handle (never negative).
struct Switches {
    bool unattended = false;  // /S, /SILENT
    bool help = false;        // /?
    std::wstring logPath;     // /LOG=; empty: the usual place
    std::wstring error;       // what was wrong; empty when all switches were good
};

bool IsSwitchTail(const std::wstring& tail);

// Arguments are split at blanks; double quotes group and are dropped
// (/LOG="C:\my logs\a.log" and "/LOG=C:\my logs\a.log" alike).
Switches ParseSwitches(const std::wstring& tail);

// The text of the /? box.
std::wstring SwitchHelpText();
