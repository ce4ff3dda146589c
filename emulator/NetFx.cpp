#include "emulator/NetFx.h"
#include "archive/ExtractArchive.h"
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Handles.h"
#include "sys/Process.h"
#include "sys/Registry.h"
#include "sys/Thread.h"

#include <windows.h>

#include <memory>

namespace {

void Log(const std::wstring& text) { SetupLog::Write(L"netfx", text); }

void NetFxInstallWorker(const StageHostRef& host, bool mayFetchAgain, const WhileInstallerRuns& meanwhile) {
    if (!InstallNetFx(*host, mayFetchAgain, meanwhile)) host->StageFinished(ProgressMessage::NetFxDownloaded);
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// Waits for the installer without a bound, saying so in the log, and logs how it ended.
void WaitForInstaller(PROCESS_INFORMATION& info) {
    Handle process(info.hProcess), thread(info.hThread);
    Log(L"waiting for the .NET installer to end (process " + std::to_wstring(info.dwProcessId) +
        L", no time limit)");
    const DWORD start = GetTickCount();
    sys::WaitOrEnd(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    Log(L"the .NET installer ended after " + std::to_wstring((GetTickCount() - start) / 1000) +
        L" s, exit code " + std::to_wstring(code));
}

}  // namespace

bool IsNetFxInstalled() {
    static const wchar_t* const keys[] = {L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4",
                                          L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4.0"};
    for (const wchar_t* k : keys)
        if (sys::RegistryKeyOpens(HKEY_LOCAL_MACHINE, k, KEY_READ)) return true;  // reading is all it does
    return false;
}

void OnNetFxDownloaded(const StageHostRef& host, bool mayFetchAgain, WhileInstallerRuns meanwhile) {
    host->SetHint(L"重要提示:电脑版版引擎运行需要.NET环境，请正确安装该环境...", kHintWarningColor);
    if (sys::StartWorkerThread([host, mayFetchAgain, meanwhile] { NetFxInstallWorker(host, mayFetchAgain, meanwhile); }))
        return;
    Log(L"cannot start the .NET installation worker");
    host->ShowInstallFailure(L"用户取消");
}

bool InstallNetFx(StageHost& host, bool mayFetchAgain, const WhileInstallerRuns& meanwhile) {
    InstallContext& ctx = host.Context();
    const std::wstring folder = WithoutTrailingBackslash(ctx.TempFolder);
    const std::wstring installer = folder + L"\\" + kNetFxInstaller;
    ExtractFailure failure;
    if (!TestArchive(ctx.NetFxPackagePath, folder, &failure)) {
        Log(L"the package failed its check: " + failure.Describe());
        sys::DeleteFileEvenReadOnly(ctx.NetFxPackagePath);
        if (mayFetchAgain) return false;
    } else if (!ExtractArchive(folder, ctx.NetFxPackagePath, nullptr, &failure))
        Log(L"unpacking " + ctx.NetFxPackagePath + L" failed: " + failure.Describe());

    PROCESS_INFORMATION info;
    const bool started = sys::StartHiddenProcess(installer, L"", nullptr, info);
    Log(started ? L"started " + installer : L"cannot start " + installer + L" (error " +
                                                std::to_wstring(GetLastError()) + L")");
    if (meanwhile) meanwhile(ctx);
    if (started) WaitForInstaller(info);

    const bool installed = IsNetFxInstalled();
    Log(installed ? L"runtime present" : L"runtime still missing");
    // Deleted before the hand-over: a failure box would hold this thread.
    sys::DeleteFileEvenReadOnly(ctx.NetFxPackagePath);
    sys::DeleteFileEvenReadOnly(installer);
    if (!installed) {
        host.ShowInstallFailure(L"用户取消");
        return true;
    }
    ctx.Progress += 10;
    host.SetProgress(ctx.Progress);
    host.StageFinished(ProgressMessage::RuntimeReady);
    return true;
}
