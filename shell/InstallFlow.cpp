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
#include "sys/Files.h"

// Stage handlers of the install flow. Each runs on the UI thread; the flow
// decides what follows, and starts at most one worker or download through the
// steps below. Workers get Link(), never the window itself.

void MainFrame::StartInstall() { flow_.Start(); }
void MainFrame::OnRuntimeReady() { flow_.Handle(ProgressMessage::RuntimeReady); }
void MainFrame::OnNetFxDownloaded() { flow_.Handle(ProgressMessage::NetFxDownloaded); }
void MainFrame::OnPlayerDownloaded() { flow_.Handle(ProgressMessage::PlayerDownloaded); }
void MainFrame::OnPlayerInstalled() { flow_.Handle(ProgressMessage::PlayerInstalled); }
void MainFrame::OnApkDownloaded() { flow_.Handle(ProgressMessage::ApkDownloaded); }

void MainFrame::OnApkInstalled() {
    flow_.Handle(ProgressMessage::ApkInstalled);
    Finished = ctx_->Finished() ? 1 : 0;
}

// --- FlowSteps -------------------------------------------------------------

bool MainFrame::NetFxPresent() { return IsNetFxInstalled(); }

void MainFrame::StartToolAcquisition() { ::StartToolAcquisition(Link()); }

void MainFrame::StartDownload(const std::wstring& url, ProgressMessage done, std::wstring* localPath, int weight) {
    ::StartDownload(Link(), url, &ctx_->DownloadRunning, done, localPath, weight);
}

PackageCheck MainFrame::CheckDownloaded(FlowPackage package) {
    const InstallContext& ctx = *ctx_;
    switch (package) {
    case FlowPackage::NetFx: return CheckPackageFile(ctx.NetFxPackagePath, ctx.NetFxSha256);
    case FlowPackage::Player: return CheckPackageFile(ctx.PlayerPackagePath, ctx.PlayerSha256);
    case FlowPackage::Apk: break;
    }
    return CheckPackageFile(ctx.ApkPath, ctx.ApkSha256);
}

void MainFrame::StartNetFxInstall(bool mayFetchAgain) {
    // The packaging tool is fetched while the user works through the .NET installer.
    ::OnNetFxDownloaded(Link(), mayFetchAgain, [](InstallContext& c) { AcquirePackagingToolQuietly(c); });
}

bool MainFrame::DetectEmulator() { return ::DetectEmulator(*this); }

// A run stopped between the emulator's commit and its handler kept the
// package (or the engine's part files of it): an installed emulator needs none.
void MainFrame::RemoveLeftoverPlayerPackage() {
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

void MainFrame::StartEmulatorInstall() { ::StartEmulatorInstall(Link()); }

bool MainFrame::StartApkInstall(bool mayFetchAgain) { return ::OnApkDownloaded(Link(), mayFetchAgain); }

void MainFrame::DeletePackage(const std::wstring& path) { sys::DeleteFileEvenReadOnly(path); }

void MainFrame::CreateShortcut() { CreateDesktopShortcut(*ctx_); }

void MainFrame::Log(const wchar_t* category, const std::wstring& text) { SetupLog::Write(category, text); }

void MainFrame::CheckDiskSpace() {
    ctx_->InstallDrive = ChooseInstallDrive(QueryDrives());
    SetupLog::Write(L"disk", L"install drive: " + (ctx_->InstallDrive.empty() ? L"(none)" : ctx_->InstallDrive));
}
