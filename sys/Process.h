#pragma once
// Starting the helper programs of the installation. Every wait has a bound the
// caller chooses; INFINITE only where waiting for ever is what is wanted.
#include <windows.h>
#include <string>
#include <vector>

namespace sys {

enum class RunOutcome {
    NotStarted,  // CreateProcess failed
    Ended,       // the process ended within the bound (exit code not looked at)
    TimedOut,    // still running at the bound: it was ended by force
};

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
// ended.
RunOutcome RunAndWait(const std::wstring& application, const std::wstring& commandLine,
                      const std::wstring& folder, DWORD timeoutMs, DWORD* exitCode = nullptr);

// Starts a hidden process in a new console with the given standard output
// (none when stdOut is null), the one handle it inherits; does not wait. The
// caller owns the handles in info.
bool StartHiddenProcess(const std::wstring& application, const std::wstring& commandLine, HANDLE stdOut,
                        PROCESS_INFORMATION& info);

// Waits at most timeoutMs for a started process; ends it by force past the
// bound. Closes nothing.
RunOutcome WaitOrEnd(HANDLE process, DWORD timeoutMs);

const wchar_t* RunOutcomeName(RunOutcome outcome);

}  // namespace sys
