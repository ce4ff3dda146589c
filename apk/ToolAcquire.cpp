#include "apk/ToolAcquire.h"
#include "shell/MainFrame.h"
#include "shell/SetupLog.h"

namespace {

DWORD WINAPI ToolThread(void*) {
    SetupLog::Write(L"tool", L"packaging tool check");
    if (g_MainFrame) SendMessageW(g_MainFrame->GetHWND(), WM_SETUP_RUNTIME_READY, 0, 0);
    return 0;
}

}  // namespace

void StartToolAcquisition() {
    HANDLE thread = CreateThread(nullptr, 0, ToolThread, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
}
