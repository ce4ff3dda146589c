/*
 * Starts helper programs. StartProcess wraps CreateProcessW and, when handles are to be inherited,
 * passes only those through an attribute list. StartTwice makes a second attempt after a failure
 * and keeps the error codes. RunAndWait and StartHiddenProcess build hidden startup settings and
 * go through StartTwice, and RunAndWait then bounds the wait with WaitOrEnd. The Describe
 * functions turn these results into text for the log.
 */
#include "sys/Process.h"
#include "sys/Handles.h"
#include "sys/Pause.h"

#include <cwchar>
#include <vector>

namespace sys {

namespace {

// CreateProcessW may write into the command line: give it a private copy.
std::vector<wchar_t> Writable(const std::wstring& text) {
    std::vector<wchar_t> buf(text.begin(), text.end());
    buf.push_back(L'\0');
    return buf;
}

// Null lets CreateProcessW take the program from the command line and use the caller's folder.
const wchar_t* OrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

// Runs start up to twice, kStartRetryPauseMs apart; *startError as the header says.
template <typename Start>
bool StartTwice(Start start, DWORD* startError) {
    // Stays 0 when the first attempt succeeds; after a failure it keeps that code, and the code is
    // reported even if the second attempt succeeds.
    DWORD error = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) Pause(kStartRetryPauseMs);
        if (start()) {
            if (startError) *startError = error;
            return true;
        }
        error = GetLastError();
    }
    if (startError) *startError = error;
    // Sets the last error to the second failure's code for callers that read the system's error.
    SetLastError(error);
    return false;
}

}  // namespace

bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::vector<HANDLE>& inherited, DWORD creationFlags, STARTUPINFOW startup,
                  const std::wstring& folder, PROCESS_INFORMATION& info) {
    // Cleared first, so a failed start leaves no stale handles in info.
    info = {};
    std::vector<wchar_t> cmd = Writable(commandLine);
    wchar_t* const line = commandLine.empty() ? nullptr : cmd.data();
    if (inherited.empty())
        return CreateProcessW(OrNull(application), line, nullptr, nullptr, FALSE, creationFlags, nullptr,
                              OrNull(folder), &startup, &info) != FALSE;
    // Inheritance on, but limited to the handles named: nothing else the
    // setup holds (its files, its keys, its own process) leaks into the child.
    SIZE_T size = 0;
    // A sizing call that is expected to fail; it only fills in size.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> buffer(size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
    // A local copy, because the attribute list points into this memory until the list is deleted
    // after CreateProcessW.
    std::vector<HANDLE> handles = inherited;
    bool started = false;
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                  handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
        STARTUPINFOEXW extended = {};
        extended.StartupInfo = startup;
        // cb must be the size of the extended structure, or CreateProcessW will not look at
        // lpAttributeList.
        extended.StartupInfo.cb = sizeof(extended);
        extended.lpAttributeList = list;
        started = CreateProcessW(OrNull(application), line, nullptr, nullptr, TRUE,
                                 creationFlags | EXTENDED_STARTUPINFO_PRESENT, nullptr, OrNull(folder),
                                 &extended.StartupInfo, &info) != FALSE;
    }
    // Saved before DeleteProcThreadAttributeList, which could overwrite it.
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(list);
    SetLastError(error);
    return started;
}

std::wstring ExitCodeText(DWORD code) {
    if (code < 0x80000000u) return std::to_wstring(code);
    wchar_t hex[16];
    swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return hex;
}

RunOutcome RunAndWait(const std::wstring& application, const std::wstring& commandLine,
                      const std::wstring& folder, DWORD timeoutMs, DWORD* exitCode, DWORD* startError) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    const bool started =
        StartTwice([&] { return StartProcess(application, commandLine, {}, 0, si, folder, pi); }, startError);
    if (!started) return RunOutcome::NotStarted;
    // Both handles close when this function returns; the thread handle is not used.
    Handle process(pi.hProcess), thread(pi.hThread);
    const RunOutcome outcome = WaitOrEnd(process.get(), timeoutMs);
    // Read only for Ended, since a process ended by force would report the ERROR_TIMEOUT that
    // WaitOrEnd gave it.
    if (exitCode && outcome == RunOutcome::Ended) GetExitCodeProcess(process.get(), exitCode);
    return outcome;
}

bool StartHiddenProcess(const std::wstring& application, const std::wstring& commandLine, HANDLE stdOut,
                        PROCESS_INFORMATION& info, DWORD* startError) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = stdOut;
    std::vector<HANDLE> inherited;
    // A null stdOut leaves the list empty, so the child inherits nothing.
    if (stdOut) inherited.push_back(stdOut);
    return StartTwice([&] { return StartProcess(application, commandLine, inherited, CREATE_NEW_CONSOLE, si, L"", info); },
                      startError);
}

RunOutcome WaitOrEnd(HANDLE process, DWORD timeoutMs) {
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) return RunOutcome::Ended;
    // Ends the process with ERROR_TIMEOUT as its exit code, then waits up to 5 s for it to finish;
    // the result of that wait is ignored.
    TerminateProcess(process, ERROR_TIMEOUT);
    WaitForSingleObject(process, 5000);
    return RunOutcome::TimedOut;
}

const wchar_t* RunOutcomeName(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::NotStarted: return L"not started";
    case RunOutcome::Ended: return L"ended";
    case RunOutcome::TimedOut: return L"timed out";
    }
    // Reached only for a value outside the enum.
    return L"?";
}

std::wstring DescribeStart(bool started, DWORD startError) {
    if (!started) return L"not started (error " + std::to_wstring(startError) + L", tried twice)";
    if (startError == 0) return L"started";
    return L"started on the second try; the first failed with error " + std::to_wstring(startError);
}

std::wstring DescribeRun(RunOutcome outcome, DWORD exitCode, DWORD startError) {
    if (outcome == RunOutcome::NotStarted) return DescribeStart(false, startError);
    std::wstring text = RunOutcomeName(outcome);
    if (outcome == RunOutcome::Ended) text += L", exit code " + ExitCodeText(exitCode);
    // With outcome Ended, exit code 0 and startError 32, the text is "ended, exit code 0 (started
    // on the second try; the first failed with error 32)".
    if (startError != 0) text += L" (" + DescribeStart(true, startError) + L")";
    return text;
}

}  // namespace sys
