#include "shell/StageSteps.h"
#include "apk/ApkInstall.h"
#include "apk/DesktopShortcut.h"
#include "apk/ToolAcquire.h"
#include "download/StartDownload.h"
#include "emulator/Detect.h"
#include "emulator/EmulatorInstall.h"
#include "emulator/NetFx.h"
#include "log/SetupLog.h"
#include "shell/DiskSpace.h"
#include "sys/Files.h"

// One case per stage: what starts its work. The flow (flow/InstallFlow.cpp)
// decides which stage comes next and what each report means.
std::optional<StageReport> StageSteps::Run(InstallStage stage) {
    InstallContext& ctx = *ctx_;
    using S = InstallStage;
    switch (stage) {
    case S::StageStart:
        return StageReport::Of(IsNetFxInstalled() ? Outcome::Done : Outcome::Absent);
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
            RemoveLeftoverPlayerPackage();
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

// A run stopped between the emulator's commit and its handler kept the
// package (or the engine's part files of it): an installed emulator needs none.
void StageSteps::RemoveLeftoverPlayerPackage() {
    const std::wstring path = RunPackagePath(*ctx_, ctx_->PlayerUrl, RunPackage::Player);
    if (path.empty()) return;
    for (const std::wstring& file : {path, path + kEngineSuffixes[0], path + kEngineSuffixes[1]}) {
        if (!sys::PathExists(file)) continue;
        unsigned long error = 0;
        const bool gone = sys::DeleteFileEvenReadOnly(file, &error);
        SetupLog::Write(L"download", (gone ? L"removed leftover " : L"cannot remove leftover ") + file +
                                         (gone ? L"" : L" (error " + std::to_wstring(error) + L")"));
    }
}
