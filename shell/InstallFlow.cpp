#include "shell/MainFrame.h"
#include "apk/ToolAcquire.h"
#include "download/StartDownload.h"
#include "emulator/Detect.h"
#include "emulator/NetFx.h"
#include "shell/DiskSpace.h"
#include "shell/InstallStage.h"
#include "shell/SetupLog.h"

// Stage handlers of the install flow. Each runs on the UI thread, starts at
// most one worker or download and returns; the worker's completion message
// is the next handler.

namespace {
constexpr DWORD kInfoColor = 0xFF09A3DC;

void EnterStage(InstallStage stage) {
    SetupLog::Write(L"stage", InstallStageName(stage));
}
}

void MainFrame::StartInstall() {
    EnterStage(InstallStage::StageStart);
    if (ctx_.ApkUrl.empty()) {
        ShowBox(L"安装失败,无网络响应或者错误的应用ID!", L"警告", MB_ICONWARNING);
        SelectPage(PageFailure);
        return;
    }
    ctx_.Progress = 0;
    SetStatus(L"开始检测运行环境,请稍后...");
    HideHint();
    ShowSpeed(false);
    if (IsNetFxInstalled()) {
        EnterStage(InstallStage::StageToolAcquire);
        ctx_.Progress += 10;
        SetProgressValue(ctx_.Progress);
        StartToolAcquisition();
    } else {
        EnterStage(InstallStage::StageNetFxDownload);
        SetHint(L"友情提示:电脑版引擎运行需要.NET环境，正在下载该环境...", kInfoColor);
        StartDownload(ctx_.NetFxUrl, &ctx_.NetFxDownloading, WM_SETUP_NETFX_DOWNLOADED,
                      &ctx_.NetFxPackagePath, 10);
    }
}

void MainFrame::OnRuntimeReady() {
    EnterStage(InstallStage::StagePlayerCheck);
    SetStatus(L"开始检测模拟器环境,请稍后...");
    if (DetectEmulator(*this)) {
        ctx_.Progress += 60;
        SetProgressValue(ctx_.Progress);
        EnterStage(InstallStage::StageApkDownload);
        SetStatus(L"开始下载apk,请稍后...");
        SetHint(L"友情提示:正在下载《" + ctx_.ShortName + L"》游戏文件,请耐心等待...", kInfoColor);
        StartDownload(ctx_.ApkUrl, &ctx_.ApkDownloading, WM_SETUP_APK_DOWNLOADED, &ctx_.ApkPath, 30);
    } else {
        EnterStage(InstallStage::StagePlayerDownload);
        SetHint(L"友情提示:正在下载电脑版必须的模拟器，请耐心等待...", kInfoColor);
        StartDownload(ctx_.PlayerUrl, &ctx_.PlayerDownloading, WM_SETUP_PLAYER_DOWNLOADED,
                      &ctx_.PlayerPackagePath, 60);
    }
}

void MainFrame::OnNetFxDownloaded() {
    EnterStage(InstallStage::StageNetFxInstall);
    ctx_.NetFxDownloading = 0;
    // Installing the runtime is not part of this build: the flow stops here.
    SetupLog::Write(L"stage", L"no .NET installer in this build");
}

void MainFrame::OnPlayerDownloaded() {
    ctx_.PlayerDownloading = 0;
    CheckDiskSpace();
    if (ctx_.InstallDrive.empty()) {
        ShowBox(L"安装失败,磁盘空间不足，请清理磁盘!", L"警告", MB_ICONWARNING);
        SelectPage(PageFailure);
        return;
    }
    EnterStage(InstallStage::StagePlayerInstall);
    StartEmulatorInstall();
}

void MainFrame::StartEmulatorInstall() {
    // The emulator installation worker is not part of this build.
    SetupLog::Write(L"stage", L"no emulator installer in this build; target drive " + ctx_.InstallDrive);
}

void MainFrame::OnPlayerInstalled() {
    ctx_.PlayerInstalling = 0;
    if (!DetectEmulator(*this)) {
        ShowInstallFailure(L"引擎安装失败");
        return;
    }
    EnterStage(InstallStage::StageApkDownload);
    SetHint(L"友情提示:正在下载《" + ctx_.ShortName + L"》游戏文件,请耐心等待", kInfoColor);
    StartDownload(ctx_.ApkUrl, &ctx_.ApkDownloading, WM_SETUP_APK_DOWNLOADED, &ctx_.ApkPath, 30);
    if (!ctx_.PlayerPackagePath.empty()) DeleteFileW(ctx_.PlayerPackagePath.c_str());
}

void MainFrame::OnApkDownloaded() {
    EnterStage(InstallStage::StageApkInstall);
    ctx_.ApkDownloading = 0;
    // Installing into the emulator is not part of this build.
}

void MainFrame::OnApkInstalled() {
    EnterStage(InstallStage::StageFinished);
}

void MainFrame::CheckDiskSpace() {
    ctx_.InstallDrive = ChooseInstallDrive(QueryDrives());
    SetupLog::Write(L"disk", L"install drive: " + (ctx_.InstallDrive.empty() ? L"(none)" : ctx_.InstallDrive));
}
