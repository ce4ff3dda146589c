#pragma once
#include <cstdint>

// The setup's own window messages, all in one place so that numbers are
// chosen against each other. (The UI framework keeps its own, in UiLib/.)

// Window messages with which a finished stage hands over to the next one.
// Sent synchronously (wParam 0, lParam 0) to the main window; what the stage
// reports travels in the run's record (InstallContext::Report).
enum class ProgressMessage : uint32_t {
    None = 0,                 // a check that answers at once: no message
    RuntimeReady = 2601,      // WM_SETUP_RUNTIME_READY
    NetFxDownloaded = 4624,   // WM_SETUP_NETFX_DOWNLOADED
    PlayerDownloaded = 4724,  // WM_SETUP_PLAYER_DOWNLOADED
    PlayerInstalled = 2462,   // WM_SETUP_PLAYER_INSTALLED
    ApkDownloaded = 5524,     // WM_SETUP_APK_DOWNLOADED
    ApkInstalled = 2573,      // WM_SETUP_APK_INSTALLED
    // Ends any later stage on a worker, so that a new stage needs no number of its own.
    StageDone = 2580,
};

constexpr uint32_t WM_SETUP_RUNTIME_READY = static_cast<uint32_t>(ProgressMessage::RuntimeReady);
constexpr uint32_t WM_SETUP_NETFX_DOWNLOADED = static_cast<uint32_t>(ProgressMessage::NetFxDownloaded);
constexpr uint32_t WM_SETUP_PLAYER_DOWNLOADED = static_cast<uint32_t>(ProgressMessage::PlayerDownloaded);
constexpr uint32_t WM_SETUP_PLAYER_INSTALLED = static_cast<uint32_t>(ProgressMessage::PlayerInstalled);
constexpr uint32_t WM_SETUP_APK_DOWNLOADED = static_cast<uint32_t>(ProgressMessage::ApkDownloaded);
constexpr uint32_t WM_SETUP_APK_INSTALLED = static_cast<uint32_t>(ProgressMessage::ApkInstalled);

// The tray icon's callback. It shares its number with WM_ACTIVATEAPP, so the
// window tells the two apart by the icon id in wParam.
constexpr uint32_t WM_SETUP_TRAY = 28;

// The setup's private messages, above WM_APP.
constexpr uint32_t kWindowAppFirst = 0x8000;  // WM_APP
// Posted by a later copy of the setup for the same id to the first copy's
// window: come to the front (out of the tray if need be).
constexpr uint32_t WM_SETUP_BRING_FORWARD = kWindowAppFirst + 0x60;
// Posted by an unattended window to itself: the install button's press.
constexpr uint32_t WM_SETUP_START_UNATTENDED = kWindowAppFirst + 0x61;
