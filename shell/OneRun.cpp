#include "shell/OneRun.h"
#include "sys/Handles.h"

#include <cstdint>

namespace {

struct RunRecord {
    volatile LONG pid;
    volatile LONG window;  // HWNDs are 32-bit values, also for 64-bit peers
};

// Held until the process ends: the record exists as long as the first copy does.
HANDLE g_mapping = nullptr;
RunRecord* g_record = nullptr;

std::wstring RecordName(const std::wstring& appId) { return L"PalmbaySetupRun." + appId; }

// A later copy waits this long for the first copy's window: the first copy
// asks the server before its window exists (within 15 s for each of two requests).
constexpr DWORD kWindowWaitMs = 40000;

RunClaim BringForward(RunRecord* record) {
    const DWORD start = GetTickCount();
    Handle first;
    for (;;) {
        const DWORD pid = static_cast<DWORD>(record->pid);
        if (pid != 0 && !first) first.reset(OpenProcess(SYNCHRONIZE, FALSE, pid));
        HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(record->window));
        if (window != nullptr && IsWindow(window)) {
            // We were started by the user, so we may hand the foreground on.
            AllowSetForegroundWindow(pid);
            return PostMessageW(window, WM_SETUP_BRING_FORWARD, 0, 0) ? RunClaim::Forwarded : RunClaim::Another;
        }
        // The first copy ended without a window (killed, or failed before it):
        // its record is ours now.
        if (first && WaitForSingleObject(first.get(), 0) == WAIT_OBJECT_0) return RunClaim::First;
        if (GetTickCount() - start > kWindowWaitMs) return RunClaim::Another;
        Sleep(100);
    }
}

}  // namespace

RunClaim ClaimRun(const std::wstring& appId) {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(RunRecord),
                                        RecordName(appId).c_str());
    const DWORD error = GetLastError();
    // Without the record nothing can be guarded: run, as a setup without one would.
    if (mapping == nullptr) return RunClaim::First;
    auto* record = static_cast<RunRecord*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(RunRecord)));
    if (record == nullptr) {
        CloseHandle(mapping);
        return RunClaim::First;
    }
    const RunClaim claim = error == ERROR_ALREADY_EXISTS ? BringForward(record) : RunClaim::First;
    if (claim == RunClaim::First) {
        InterlockedExchange(&record->window, 0);
        InterlockedExchange(&record->pid, static_cast<LONG>(GetCurrentProcessId()));
        g_mapping = mapping;
        g_record = record;
        return claim;
    }
    UnmapViewOfFile(record);
    CloseHandle(mapping);
    return claim;
}

void PublishRunWindow(HWND window) {
    if (g_record)
        InterlockedExchange(&g_record->window, static_cast<LONG>(reinterpret_cast<intptr_t>(window)));
}
