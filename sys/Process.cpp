#include "sys/Process.h"
#include "sys/Handles.h"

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

const wchar_t* OrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

// Runs start up to twice, kStartRetryPauseMs apart; *startError as the header says.
template <typename Start>
bool StartTwice(Start start, DWORD* startError) {
    DWORD error = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) Sleep(kStartRetryPauseMs);
        if (start()) {
            if (startError) *startError = error;
            return true;
        }
        error = GetLastError();
    }
    if (startError) *startError = error;
    SetLastError(error);
    return false;
}

}  // namespace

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
    const bool started = StartTwice(
        [&] {
            std::vector<wchar_t> cmd = Writable(commandLine);
            return CreateProcessW(OrNull(application), commandLine.empty() ? nullptr : cmd.data(), nullptr,
                                  nullptr, FALSE, 0, nullptr, OrNull(folder), &si, &pi) != FALSE;
        },
        startError);
    if (!started) return RunOutcome::NotStarted;
    Handle process(pi.hProcess), thread(pi.hThread);
    const RunOutcome outcome = WaitOrEnd(process.get(), timeoutMs);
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
    info = {};
    return StartTwice(
        [&] {
            std::vector<wchar_t> cmd = Writable(commandLine);
            return CreateProcessW(OrNull(application), commandLine.empty() ? nullptr : cmd.data(), nullptr,
                                  nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &info) != FALSE;
        },
        startError);
}

RunOutcome WaitOrEnd(HANDLE process, DWORD timeoutMs) {
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) return RunOutcome::Ended;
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
    if (startError != 0) text += L" (" + DescribeStart(true, startError) + L")";
    return text;
}

}  // namespace sys
