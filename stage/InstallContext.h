#pragma once
#include "stage/InstallStage.h"
#include "stage/Outcome.h"

#include <string>

// The per-run record of what is being installed. Owned jointly by the main
// window and by the stages in flight (see StageHost), so a worker that outlives
// the window still holds a valid record.

struct InstallContext {
    std::wstring AppId;
    std::wstring AppName;
    std::wstring ShortName;
    std::wstring ApkUrl;        // empty: the information request failed
    std::wstring NetFxUrl;
    std::wstring PlayerUrl;
    std::wstring IconUrl;
    std::wstring IconFolder;
    std::wstring IconPath;
    std::wstring TempFolder;    // ends with a backslash
    std::wstring NetFxPackagePath;
    std::wstring PlayerPackagePath;
    std::wstring ApkPath;
    std::wstring InstallDrive;  // "C:"; empty = not enough space
    std::wstring PlayerFolder;
    std::wstring PlayerDataFolder;
    std::wstring PackageName;
    std::wstring LaunchActivity;
    std::wstring ApkLabel;
    std::wstring AppIconPath;
    std::wstring RunArguments;
    // SHA-256 of each package from the reply, 64 lower-case hex digits; empty
    // when the reply gave none (the package is then used unchecked).
    std::wstring NetFxSha256;
    std::wstring PlayerSha256;
    std::wstring ApkSha256;
    std::wstring IconSha256;
    std::wstring EngineSha256;  // xlsdk.rar
    std::wstring ToolSha256;    // aapt.rar
    bool PlayerPackageVerified = false;  // the emulator package matched its hash
    // A downloaded package's hash is checked by its job while the job ends;
    // one found in TEMP is checked by the stage that uses it. Indexed by Package.
    bool HashChecked[kPackageCount] = {};
    // The packaging tool's package was fetched in this run (while .NET installed).
    bool ToolPackageFetched = false;
    // The user chose to install the game again although the emulator lists it.
    bool ReinstallConfirmed = false;
    bool ReplySigned = false;  // the reply, and so its hashes, carried a verified signature
    int Progress = 0;
    // What the stage that has just ended reports; written by its worker right
    // before the completion message, read by the flow in its handler.
    StageReport Report;
    // The flow's stage; written on the window's thread only.
    InstallStage Stage = InstallStage::StageIdle;
    // 1 while the stage's download job runs; the job clears it when it gives up.
    volatile long DownloadRunning = 0;

    // The running flags the window goes by, derived from the stage.
    bool NetFxDownloading() const { return Stage == InstallStage::StageNetFxDownload && DownloadRunning; }
    bool PlayerDownloading() const { return Stage == InstallStage::StagePlayerDownload && DownloadRunning; }
    bool ApkDownloading() const { return Stage == InstallStage::StageApkDownload && DownloadRunning; }
    bool PlayerInstalling() const { return Stage == InstallStage::StagePlayerInstall; }
    bool ApkInstalling() const { return Stage == InstallStage::StageApkInstall; }
    bool Finished() const { return Stage == InstallStage::StageFinished; }
};
