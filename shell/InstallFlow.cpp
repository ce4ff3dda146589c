#include "shell/MainFrame.h"
#include "apk/ApkInstall.h"
#include "apk/DesktopShortcut.h"
#include "apk/ToolAcquire.h"
#include "download/StartDownload.h"
#include "emulator/Detect.h"
#include "emulator/EmulatorInstall.h"
#include "emulator/NetFx.h"
#include "log/SetupLog.h"
#include "net/PackageCheck.h"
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

enum class Downloaded { Unchecked, Verified, FetchAgain, Failed };

// A downloaded package (or one found in the temporary folder) is used only
// after it matched the hash the reply gave. The first mismatch takes its share
// off the bar for the download again; the second ends the run.
Downloaded CheckDownloaded(StageHost& host, const std::wstring& path, const std::wstring& sha256, int weight) {
    InstallContext& ctx = host.Context();
    const PackageCheck check = CheckPackageFile(path, sha256);
    if (check != PackageCheck::Damaged) {
        ctx.PackageRefetches = 0;
        return check == PackageCheck::Matches ? Downloaded::Verified : Downloaded::Unchecked;
    }
    if (ctx.PackageRefetches++ == 0) {
        ctx.Progress -= weight;
        host.SetProgress(ctx.Progress);
        return Downloaded::FetchAgain;
    }
    ctx.PackageRefetches = 0;
    host.ShowFailureBox(kDamagedFileText, L"警告");
    return Downloaded::Failed;
}

// A run stopped between the emulator's commit and its handler kept the
// package (or the engine's part files of it): an installed emulator needs none.
void RemoveLeftoverPackage(const std::wstring& path) {
    if (path.empty()) return;
    for (const wchar_t* suffix : {L"", L".dltemp", L".dlinfo"}) {
        const std::wstring file = path + suffix;
        if (!sys::PathExists(file)) continue;
        unsigned long error = 0;
        const bool gone = sys::DeleteFileEvenReadOnly(file, &error);
        SetupLog::Write(L"download", (gone ? L"removed leftover " : L"cannot remove leftover ") + file +
                                         (gone ? L"" : L" (error " + std::to_wstring(error) + L")"));
    }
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
        RemoveLeftoverPackage(RunPackagePath(ctx, ctx.PlayerUrl, RunPackage::Player));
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
    InstallContext& ctx = *ctx_;
    switch (CheckDownloaded(*this, ctx.NetFxPackagePath, ctx.NetFxSha256, 10)) {
    case Downloaded::FetchAgain:
        StartDownload(Link(), ctx.NetFxUrl, &ctx.NetFxDownloading, ProgressMessage::NetFxDownloaded,
                      &ctx.NetFxPackagePath, 10);
        return;
    case Downloaded::Failed: ctx.NetFxDownloading = 0; return;
    default: break;
    }
    EnterStage(InstallStage::StageNetFxInstall);
    // The packaging tool is fetched while the user works through the .NET installer.
    ::OnNetFxDownloaded(Link(), [](InstallContext& c) { AcquirePackagingToolQuietly(c); });
}

void MainFrame::OnPlayerDownloaded() {
    InstallContext& ctx = *ctx_;
    ctx.PlayerDownloading = 0;
    switch (CheckDownloaded(*this, ctx.PlayerPackagePath, ctx.PlayerSha256, 60)) {
    case Downloaded::FetchAgain:
        StartDownload(Link(), ctx.PlayerUrl, &ctx.PlayerDownloading, ProgressMessage::PlayerDownloaded,
                      &ctx.PlayerPackagePath, 60);
        return;
    case Downloaded::Failed: return;
    case Downloaded::Verified: ctx.PlayerPackageVerified = true; break;
    case Downloaded::Unchecked: ctx.PlayerPackageVerified = false; break;
    }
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
    InstallContext& ctx = *ctx_;
    switch (CheckDownloaded(*this, ctx.ApkPath, ctx.ApkSha256, 30)) {
    case Downloaded::FetchAgain:
        StartDownload(Link(), ctx.ApkUrl, &ctx.ApkDownloading, ProgressMessage::ApkDownloaded, &ctx.ApkPath, 30);
        return;
    case Downloaded::Failed: ctx.ApkDownloading = 0; return;
    default: break;
    }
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
