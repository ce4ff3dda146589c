#pragma once
// Starting the helper programs of the installation. Every wait has a bound the
// caller chooses; INFINITE only where waiting for ever is what is wanted.
#include <windows.h>
#include <string>
#include <vector>

namespace sys {

enum class RunOutcome {
    NotStarted,  // CreateProcess failed, twice
    Ended,       // the process ended within the bound (exit code not looked at)
    TimedOut,    // still running at the bound: it was ended by force
};

// A start that fails is tried once more after this pause: a program just
// unpacked may be held for a moment (a virus scanner reading it).
constexpr DWORD kStartRetryPauseMs = 1000;

// Starts application, a full path (programs are never found by a search),
// with commandLine; of the setup's handles the new process inherits only
// those in `inherited`, none when it is empty. folder may be empty (the
// setup's own). The caller owns the handles in info.
bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::vector<HANDLE>& inherited, DWORD creationFlags, STARTUPINFOW startup,
                  const std::wstring& folder, PROCESS_INFORMATION& info);

// Starts a hidden process (inheriting no handle) and waits at most timeoutMs
// for it to end; past the bound it is terminated. commandLine and folder may
// be empty. exitCode, when given, receives the exit code of a process that
// ended. startError, when given, receives the system's code of the last start
// that failed: the second's when NotStarted, the first's when the second start
// succeeded, 0 when the first did.
RunOutcome RunAndWait(const std::wstring& application, const std::wstring& commandLine,
                      const std::wstring& folder, DWORD timeoutMs, DWORD* exitCode = nullptr,
                      DWORD* startError = nullptr);

// Starts a hidden process in a new console with the given standard output
// (none when stdOut is null), the one handle it inherits; does not wait. The
// caller owns the handles in info. Tried twice as RunAndWait is; startError as
// there (the system's last error is the second start's when both failed).
bool StartHiddenProcess(const std::wstring& application, const std::wstring& commandLine, HANDLE stdOut,
                        PROCESS_INFORMATION& info, DWORD* startError = nullptr);

// Waits at most timeoutMs for a started process; ends it by force past the
// bound. Closes nothing.
RunOutcome WaitOrEnd(HANDLE process, DWORD timeoutMs);

const wchar_t* RunOutcomeName(RunOutcome outcome);

// An exit code for the log: decimal, or hexadecimal for the codes of an
// exception or an error status (0x80000000 and up: "0xC0000005").
std::wstring ExitCodeText(DWORD code);

// A start for the log: "started", "not started (error 2, tried twice)",
// "started on the second try; the first failed with error 32".
std::wstring DescribeStart(bool started, DWORD startError);
// A run for the log: "ended, exit code 0", "timed out", the start's
// description when it did not start or took two tries.
std::wstring DescribeRun(RunOutcome outcome, DWORD exitCode, DWORD startError);

}  // namespace sys
