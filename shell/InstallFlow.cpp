#include "shell/MainFrame.h"
#include "apk/ApkInstall.h"
#include "apk/DesktopShortcut.h"
#include "apk/ToolAcquire.h"
#include "download/StartDownload.h"
#include "emulator/Detect.h"
#include "emulator/EmulatorInstall.h"
#include "emulator/NetFx.h"
#include "log/SetupLog.h"
#include "shell/DiskSpace.h"
#include "shell/InstallStage.h"
#include "sys/Files.h"

// Stage handlers of the install flow. Each runs on the UI thread, starts at
// most one worker or download and returns; the worker's completion message
// is the next handler. Workers get Link(), never the window itself.

namespace {
void EnterStage(InstallStage stage) {
    SetupLog::Write(L"stage", InstallStageName(stage));
}
}

void MainFrame::StartInstall() {
    EnterStage(InstallStage::StageStart);
    InstallContext& ctx = *ctx_;
    if (ctx.ApkUrl.empty()) {
        ShowBox(L"安装失败,无网络响应或者错误的应用ID!", L"警告", MB_ICONWARNING);
        SelectPage(PageFailure);
        return;
    }
    ctx.Progress = 0;
    SetStatus(L"开始检测运行环境,请稍后...");
    HideHint();
    HideSpeed();
    if (IsNetFxInstalled()) {
        EnterStage(InstallStage::StageToolAcquire);
        ctx.Progress += 10;
        SetProgress(ctx.Progress);
        StartToolAcquisition(Link());
    } else {
        EnterStage(InstallStage::StageNetFxDownload);
        SetHint(L"友情提示:电脑版引擎运行需要.NET环境，正在下载该环境...", kHintInfoColor);
        StartDownload(Link(), ctx.NetFxUrl, &ctx.NetFxDownloading, ProgressMessage::NetFxDownloaded,
                      &ctx.NetFxPackagePath, 10);
    }
}

void MainFrame::OnRuntimeReady() {
    EnterStage(InstallStage::StagePlayerCheck);
    InstallContext& ctx = *ctx_;
    SetStatus(L"开始检测模拟器环境,请稍后...");
    if (DetectEmulator(*this)) {
        ctx.Progress += 60;
        SetProgress(ctx.Progress);
        EnterStage(InstallStage::StageApkDownload);
        SetStatus(L"开始下载apk,请稍后...");
        SetHint(L"友情提示:正在下载《" + ctx.ShortName + L"》游戏文件,请耐心等待...", kHintInfoColor);
        StartDownload(Link(), ctx.ApkUrl, &ctx.ApkDownloading, ProgressMessage::ApkDownloaded, &ctx.ApkPath, 30);
    } else {
        EnterStage(InstallStage::StagePlayerDownload);
        SetHint(L"友情提示:正在下载电脑版必须的模拟器，请耐心等待...", kHintInfoColor);
        StartDownload(Link(), ctx.PlayerUrl, &ctx.PlayerDownloading, ProgressMessage::PlayerDownloaded,
                      &ctx.PlayerPackagePath, 60);
    }
}

void MainFrame::OnNetFxDownloaded() {
    EnterStage(InstallStage::StageNetFxInstall);
    ::OnNetFxDownloaded(Link());
}

void MainFrame::OnPlayerDownloaded() {
    ctx_->PlayerDownloading = 0;
    CheckDiskSpace();
    if (ctx_->InstallDrive.empty()) {
        ShowBox(L"安装失败,磁盘空间不足，请清理磁盘!", L"警告", MB_ICONWARNING);
        SelectPage(PageFailure);
        return;
    }
    EnterStage(InstallStage::StagePlayerInstall);
    StartEmulatorInstall();
}

void MainFrame::StartEmulatorInstall() {
    ::StartEmulatorInstall(Link());
}

void MainFrame::OnPlayerInstalled() {
    InstallContext& ctx = *ctx_;
    ctx.PlayerInstalling = 0;
    if (ctx.PlayerInstallEnd == PlayerInstallResult::DiskFull) {
        EnterStage(InstallStage::StageFailed);
        ShowBox(L"安装失败,磁盘空间不足，请清理磁盘!", L"警告", MB_ICONWARNING);
        SelectPage(PageFailure);
        return;
    }
    if (ctx.PlayerInstallEnd == PlayerInstallResult::Failed || !DetectEmulator(*this)) {
        ShowInstallFailure(L"引擎安装失败");
        return;
    }
    EnterStage(InstallStage::StageApkDownload);
    SetHint(L"友情提示:正在下载《" + ctx.ShortName + L"》游戏文件,请耐心等待", kHintInfoColor);
    StartDownload(Link(), ctx.ApkUrl, &ctx.ApkDownloading, ProgressMessage::ApkDownloaded, &ctx.ApkPath, 30);
    sys::DeleteFileEvenReadOnly(ctx.PlayerPackagePath);
}

void MainFrame::OnApkDownloaded() {
    EnterStage(InstallStage::StageApkInstall);
    ::OnApkDownloaded(Link());
}

void MainFrame::OnApkInstalled() {
    EnterStage(InstallStage::StageFinished);
    CreateDesktopShortcut(*ctx_);  // a missing shortcut does not spoil the finish
    SelectPage(PageFinish);
    Finished = 1;
}

void MainFrame::CheckDiskSpace() {
    ctx_->InstallDrive = ChooseInstallDrive(QueryDrives());
    SetupLog::Write(L"disk", L"install drive: " + (ctx_->InstallDrive.empty() ? L"(none)" : ctx_->InstallDrive));
}
