#include "sys/Process.h"
#include "sys/Handles.h"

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

}  // namespace

RunOutcome RunAndWait(const std::wstring& application, const std::wstring& commandLine,
                      const std::wstring& folder, DWORD timeoutMs, DWORD* exitCode) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> cmd = Writable(commandLine);
    if (!CreateProcessW(OrNull(application), commandLine.empty() ? nullptr : cmd.data(), nullptr, nullptr,
                        FALSE, 0, nullptr, OrNull(folder), &si, &pi))
        return RunOutcome::NotStarted;
    Handle process(pi.hProcess), thread(pi.hThread);
    const RunOutcome outcome = WaitOrEnd(process.get(), timeoutMs);
    if (exitCode && outcome == RunOutcome::Ended) GetExitCodeProcess(process.get(), exitCode);
    return outcome;
}

bool StartHiddenProcess(const std::wstring& application, const std::wstring& commandLine, HANDLE stdOut,
                        PROCESS_INFORMATION& info) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = stdOut;
    info = {};
    std::vector<wchar_t> cmd = Writable(commandLine);
    return CreateProcessW(OrNull(application), commandLine.empty() ? nullptr : cmd.data(), nullptr, nullptr,
                          TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &info) != FALSE;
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

}  // namespace sys
