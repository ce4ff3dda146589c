/*
 * Installs the .NET runtime from its downloaded package and reports the outcome to the stage host.
 * OnNetFxDownloaded hands InstallNetFx to a worker thread, which passes its report to
 * StageFinished. InstallNetFx checks the hash, tests the archive and unpacks it into TEMP, then
 * runs the installer. Afterwards only the registry decides whether it succeeded.
 */
#include "emulator/NetFx.h"
#include "archive/ExtractArchive.h"
#include "log/SetupLog.h"
#include "net/PackageCheck.h"
#include "sys/Files.h"
#include "sys/Handles.h"
#include "sys/Process.h"
#include "sys/Registry.h"
#include "sys/Thread.h"

#include <windows.h>

#include <memory>

namespace {

void Log(const std::wstring& text) { SetupLog::Write(L"netfx", text); }

// Runs on the worker with the lambda's own copy of host.
void NetFxInstallWorker(const StageHostRef& host, const WhileInstallerRuns& meanwhile) {
    host->StageFinished(ProgressMessage::RuntimeReady, InstallNetFx(*host, meanwhile));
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
    // The unsigned subtraction below gives the right elapsed time even across a GetTickCount wrap.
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

void OnNetFxDownloaded(const StageHostRef& host, WhileInstallerRuns meanwhile) {
    // A started worker ends the stage itself.
    if (sys::StartWorkerThread([host, meanwhile] { NetFxInstallWorker(host, meanwhile); })) return;
    Log(L"cannot start the .NET installation worker");
    // No worker means no installer run, so the stage ends as though the runtime stayed missing.
    host->StageFinished(ProgressMessage::RuntimeReady, StageReport::Of(Outcome::NetFxMissing));
}

StageReport InstallNetFx(StageHost& host, const WhileInstallerRuns& meanwhile) {
    InstallContext& ctx = host.Context();
    const std::wstring folder = WithoutTrailingBackslash(ctx.TempFolder);
    const std::wstring installer = folder + L"\\" + kNetFxInstaller;
    // The flag is set before the check, so the hash is computed at most once per context, even
    // when the package was found damaged.
    bool& hashChecked = ctx.HashChecked[static_cast<int>(Package::NetFx)];
    if (!hashChecked) {
        hashChecked = true;
        if (CheckPackageFile(ctx.NetFxPackagePath, ctx.NetFxSha256) == PackageCheck::Damaged)
            return StageReport::Damaged(Package::NetFx, Check::Hash);
    }
    ExtractFailure failure;
    // A package that fails the test is deleted, so the next attempt fetches it again.
    if (!TestArchive(ctx.NetFxPackagePath, folder, &failure)) {
        Log(L"the package failed its check: " + failure.Describe());
        sys::DeleteFileEvenReadOnly(ctx.NetFxPackagePath);
        // A TEMP too small for it is no damage: fetching it again cannot help.
        if (failure.DiskFull()) return StageReport::Of(Outcome::DiskFull);
        return StageReport::Damaged(Package::NetFx, Check::Content);
    }
    // Only a full disk ends the stage here. After any other unpacking failure the installer is
    // still tried, and the runtime check decides.
    if (!ExtractArchive(folder, ctx.NetFxPackagePath, nullptr, &failure)) {
        Log(L"unpacking " + ctx.NetFxPackagePath + L" failed: " + failure.Describe());
        if (failure.DiskFull()) {
            sys::DeleteFileEvenReadOnly(ctx.NetFxPackagePath);
            sys::DeleteFileEvenReadOnly(installer);
            return StageReport::Of(Outcome::DiskFull);
        }
    }

    PROCESS_INFORMATION info;
    DWORD startError = 0;
    const bool started = sys::StartHiddenProcess(installer, L"", nullptr, info, &startError);
    Log(installer + L": " + sys::DescribeStart(started, startError));
    // meanwhile runs on this thread, also when the installer never started.
    if (meanwhile) meanwhile(ctx);
    if (started) WaitForInstaller(info);

    // The installer's exit code is only logged; the registry alone decides between Done and
    // NetFxMissing.
    const bool installed = IsNetFxInstalled();
    Log(installed ? L"runtime present" : L"runtime still missing");
    sys::DeleteFileEvenReadOnly(ctx.NetFxPackagePath);
    sys::DeleteFileEvenReadOnly(installer);
    return StageReport::Of(installed ? Outcome::Done : Outcome::NetFxMissing);
}
