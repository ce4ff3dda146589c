#include "shell/Handover.h"
#include "sys/Handles.h"
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Process.h"

#include <cwchar>

namespace {

void WaitForPredecessor(intptr_t value) {
    // An invalid handle makes the wait fail at once, which is what we want.
    HANDLE h = reinterpret_cast<HANDLE>(value);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

void RestartTarget(const std::wstring& target) {
    Handle self(OpenProcess(SYNCHRONIZE, TRUE, GetCurrentProcessId()));
    wchar_t number[16];
    swprintf(number, 16, L"%d", static_cast<int>(reinterpret_cast<intptr_t>(self.get())));
    const std::wstring cmd = target + L" " + number;  // target stays unquoted
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // The target by its path, never by a search; it inherits the one handle it waits on.
    if (self && sys::StartProcess(target, cmd, {self.get()}, 0, si, L"", pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        SetupLog::Write(L"handover", L"restarted: " + cmd);
    } else {
        SetupLog::Write(L"handover", L"restart failed (" + std::to_wstring(GetLastError()) + L"): " + cmd);
    }
}

}  // namespace

void RunHandover(const HandoverRequest& r) {
    switch (r.form) {
    case HandoverForm::None:
        return;
    case HandoverForm::Wait:
        WaitForPredecessor(r.handle);
        return;
    case HandoverForm::Replace:
        WaitForPredecessor(r.handle);
        // The target is only replaced once a full copy of the source exists
        // beside it, so a failed copy never leaves the user without the old file.
        if (sys::ReplaceFileStaged(r.target, r.source))
            SetupLog::Write(L"handover", L"replaced " + r.target + L" by " + r.source);
        else
            SetupLog::Write(L"handover", L"could not replace " + r.target + L" by " + r.source +
                                             L" (" + std::to_wstring(GetLastError()) + L"); old file kept");
        RestartTarget(r.target);
        ExitProcess(0);
    }
}
