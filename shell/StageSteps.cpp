#include "shell/StageSteps.h"
#include "apk/ApkInstall.h"
#include "apk/DesktopShortcut.h"
#include "apk/FixedNames.h"
#include "apk/ToolAcquire.h"
#include "download/StartDownload.h"
#include "emulator/Detect.h"
#include "emulator/EmulatorInstall.h"
#include "emulator/NetFx.h"
#include "log/SetupLog.h"
#include "shell/DiskSpace.h"
#include "sys/Files.h"

#include <windows.h>

namespace {

// Machine-wide: every session's and every user's setups share it.
constexpr wchar_t kSharedPartsLock[] = L"Global\\PalmbaySetup.SharedParts";
constexpr wchar_t kWaitingText[] = L"正在等待其他安装完成,请稍后...";
constexpr wchar_t kCheckingText[] = L"开始检测运行环境,请稍后...";

}  // namespace

// One case per stage: what starts its work. The flow (flow/InstallFlow.cpp)
// decides which stage comes next and what each report means.
std::optional<StageReport> StageSteps::Run(InstallStage stage) {
    InstallContext& ctx = *ctx_;
    using S = InstallStage;
    switch (stage) {
    case S::StageStart:
        TakeSharedLock();
        return std::nullopt;
    case S::StageNetFxCheck:
        if (!IsNetFxInstalled()) return StageReport::Of(Outcome::Absent);
        // A run stopped while the installer ran left it and its package.
        RemoveLeftoverPackages(RunPackage::NetFx, {ctx.TempFolder + kNetFxInstaller});
        return StageReport::Of(Outcome::Done);
    case S::StageNetFxDownload:
        StartDownload(link_, Package::NetFx, ctx.NetFxUrl, &ctx.DownloadRunning, ProgressMessage::NetFxDownloaded,
                      &ctx.NetFxPackagePath);
        return std::nullopt;
    case S::StageNetFxInstall:
        // The packaging tool's package is fetched while the user works through the installer.
        OnNetFxDownloaded(link_, [](InstallContext& c) { PrefetchPackagingTool(c); });
        return std::nullopt;
    case S::StageToolAcquire:
        StartToolAcquisition(link_);
        return std::nullopt;
    case S::StagePlayerCheck:
        switch (DetectEmulator(ctx)) {
        case EmulatorFound::Present:
            RemoveLeftoverPackages(RunPackage::Player);
            return StageReport::Of(Outcome::Done);
        case EmulatorFound::Outdated: return StageReport::Of(Outcome::Outdated);
        case EmulatorFound::Absent: break;
        }
        return StageReport::Of(Outcome::Absent);
    case S::StagePlayerDownload:
        StartDownload(link_, Package::Player, ctx.PlayerUrl, &ctx.DownloadRunning, ProgressMessage::PlayerDownloaded,
                      &ctx.PlayerPackagePath);
        return std::nullopt;
    case S::StageDiskCheck:
        ctx.InstallDrive = ChooseInstallDrive(QueryDrives());
        SetupLog::Write(L"disk", L"install drive: " + (ctx.InstallDrive.empty() ? L"(none)" : ctx.InstallDrive));
        return StageReport::Of(ctx.InstallDrive.empty() ? Outcome::NoDiskSpace : Outcome::Done);
    case S::StagePlayerInstall:
        StartEmulatorInstall(link_);
        return std::nullopt;
    case S::StageApkDownload:
        StartDownload(link_, Package::Apk, ctx.ApkUrl, &ctx.DownloadRunning, ProgressMessage::ApkDownloaded,
                      &ctx.ApkPath);
        return std::nullopt;
    case S::StageApkInstall:
        OnApkDownloaded(link_);
        return std::nullopt;
    case S::StageFinished:
        CreateDesktopShortcut(ctx);  // a missing shortcut does not spoil the finish
        return StageReport::Of(Outcome::Done);
    case S::StageIdle:
    case S::StageFailed: break;
    }
    return StageReport::Of(Outcome::Done);
}

// A stopped run may have left a package (or the engine's part files of it)
// that the run, finding its part installed, needs no more. Only the run that
// holds the lock on the shared parts gets here, so no live run is using them.
void StageSteps::RemoveLeftoverPackages(RunPackage which, const std::vector<std::wstring>& alsoThese) {
    const InstallContext& ctx = *ctx_;
    std::vector<std::wstring> files = alsoThese;
    const std::wstring path = RunPackagePath(ctx, which == RunPackage::NetFx ? ctx.NetFxUrl : ctx.PlayerUrl, which);
    if (!path.empty()) files.insert(files.end(), {path, path + kEngineSuffixes[0], path + kEngineSuffixes[1]});
    for (const std::wstring& file : files) {
        if (!sys::PathExists(file)) continue;
        unsigned long error = 0;
        const bool gone = sys::DeleteFileEvenReadOnly(file, &error);
        SetupLog::Write(L"download", (gone ? L"removed leftover " : L"cannot remove leftover ") + file +
                                         (gone ? L"" : L" (error " + std::to_wstring(error) + L")"));
    }
}

// One run at a time installs what all games share, machine-wide. The lock is
// held by a thread of its own (the window's thread never waits on it), from
// here to the run's end; a run that has to wait says so, and once it holds
// the lock every check runs afresh.
void StageSteps::TakeSharedLock() {
    StageHostRef link = link_;
    auto waited = std::make_shared<bool>(false);
    const bool started = shared_.Acquire(
        kSharedPartsLock,
        [link, waited] {
            *waited = true;
            SetupLog::Write(L"lock", L"another installation holds the shared parts: waiting");
            link->SetStatus(kWaitingText);
        },
        [link, waited](sys::LockTaken taken) {
            switch (taken) {
            case sys::LockTaken::Free: SetupLog::Write(L"lock", L"held"); break;
            case sys::LockTaken::AfterWait: SetupLog::Write(L"lock", L"held after the other installation"); break;
            case sys::LockTaken::Abandoned:
                SetupLog::Write(L"lock", L"held; its last holder ended without letting go");
                break;
            case sys::LockTaken::Unguarded:
                SetupLog::Write(L"lock", L"cannot be made (error " + std::to_wstring(GetLastError()) +
                                             L"): going on without it");
                break;
            }
            if (*waited) link->SetStatus(kCheckingText);
            link->StageFinished(ProgressMessage::StageDone);
        });
    if (started) return;
    SetupLog::Write(L"lock", L"no thread to take it: going on without it");
    link->StageFinished(ProgressMessage::StageDone);
}

void StageSteps::ReleaseShared() {
    if (shared_.Held()) {
        // The tool's package stays after its unpacking; it goes while no other run can be fetching it.
        if (!ctx_->IconFolder.empty()) sys::DeleteFileQuietly(ctx_->IconFolder + kToolPackageFile);
        // The game's package stays for the finish button: no other run may take it for its own.
        if (!ctx_->ApkPath.empty() && sys::PathExists(ctx_->ApkPath) && !apkHeld_.Hold(ctx_->ApkPath))
            SetupLog::Write(L"apk", L"cannot hold " + ctx_->ApkPath + L" (error " +
                                        std::to_wstring(GetLastError()) + L")");
        SetupLog::Write(L"lock", L"released");
    }
    shared_.Release();
}
