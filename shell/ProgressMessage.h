#pragma once
#include <windows.h>

// Window messages with which a finished stage hands over to the next one.
// Sent with SendMessageW (wParam 0, lParam 0) to the main window.
enum class ProgressMessage : UINT {
    RuntimeReady = 2601,     // WM_SETUP_RUNTIME_READY
    NetFxDownloaded = 4624,  // WM_SETUP_NETFX_DOWNLOADED
    PlayerDownloaded = 4724, // WM_SETUP_PLAYER_DOWNLOADED
    PlayerInstalled = 2462,  // WM_SETUP_PLAYER_INSTALLED
    ApkDownloaded = 5524,    // WM_SETUP_APK_DOWNLOADED
    ApkInstalled = 2573,     // WM_SETUP_APK_INSTALLED
};

constexpr UINT WM_SETUP_RUNTIME_READY = static_cast<UINT>(ProgressMessage::RuntimeReady);
constexpr UINT WM_SETUP_NETFX_DOWNLOADED = static_cast<UINT>(ProgressMessage::NetFxDownloaded);
constexpr UINT WM_SETUP_PLAYER_DOWNLOADED = static_cast<UINT>(ProgressMessage::PlayerDownloaded);
constexpr UINT WM_SETUP_PLAYER_INSTALLED = static_cast<UINT>(ProgressMessage::PlayerInstalled);
constexpr UINT WM_SETUP_APK_DOWNLOADED = static_cast<UINT>(ProgressMessage::ApkDownloaded);
constexpr UINT WM_SETUP_APK_INSTALLED = static_cast<UINT>(ProgressMessage::ApkInstalled);

// The tray icon's callback shares its number with WM_ACTIVATEAPP.
constexpr UINT WM_SETUP_TRAY = 28;
constexpr UINT kTrayIconId = 109;

// Pages of "tabswitch".
enum Page : int { PageInstall = 0, PageProgress = 1, PageFinish = 2, PageFailure = 3 };
