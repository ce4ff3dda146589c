#pragma once
#include <string>

// The per-run record of what is being installed. Owned jointly by the main
// window and by the stages in flight (see StageHost), so a worker that outlives
// the window still holds a valid record.
// How the emulator worker ended when it registered nothing.
enum class PlayerInstallResult {
    Registered,  // or not yet known: the detection judges it
    Failed,      // "引擎安装失败"
    DiskFull,    // the disk-space box
};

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
    int Progress = 0;
    // The emulator package passed a hash given by the reply.
    bool PlayerPackageVerified = false;
    PlayerInstallResult PlayerInstallEnd = PlayerInstallResult::Registered;
    // A package that failed its check was deleted and fetched once more this run.
    bool NetFxFetchedAgain = false;
    bool PlayerPackageFetchedAgain = false;
    bool ApkFetchedAgain = false;
    volatile long NetFxDownloading = 0;
    volatile long PlayerDownloading = 0;
    volatile long ApkDownloading = 0;
    volatile long PlayerInstalling = 0;
    volatile long ApkInstalling = 0;
};
