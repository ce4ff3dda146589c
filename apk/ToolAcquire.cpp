#include "apk/ToolAcquire.h"
#include "log/SetupLog.h"

#include <windows.h>

#include <memory>

namespace {

DWORD WINAPI PackagingToolThread(void* param) {
    std::unique_ptr<StageHostRef> host(static_cast<StageHostRef*>(param));
    SetupLog::Write(L"tool", L"packaging tool check");
    (*host)->StageFinished(ProgressMessage::RuntimeReady);
    return 0;
}

}  // namespace

void AcquirePackagingToolQuietly(InstallContext&) {
    SetupLog::Write(L"tool", L"packaging tool check (quiet)");
}

void StartToolAcquisition(const StageHostRef& host) {
    auto* param = new StageHostRef(host);
    HANDLE thread = CreateThread(nullptr, 0, PackagingToolThread, param, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        delete param;
        SetupLog::Write(L"tool", L"cannot start the packaging tool worker");
        host->ShowInstallFailure(L"aapt.rar下载失败");
    }
}
