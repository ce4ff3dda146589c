#pragma once
#include <string>

// The per-run record of what is being installed. Owned by the main window;
// workers reach it through the main-window pointer.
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
    volatile long NetFxDownloading = 0;
    volatile long PlayerDownloading = 0;
    volatile long ApkDownloading = 0;
    volatile long PlayerInstalling = 0;
    volatile long ApkInstalling = 0;
};

// Process-wide flags read after the window has gone.
extern unsigned char InstallCancelled;  // 1: the user cancelled; exit-time offers are skipped
extern volatile long Finished;          // set once the APK is installed
