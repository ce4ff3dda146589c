#pragma once
#include "stage/InstallContext.h"
#include "stage/WindowMessages.h"

#include <cstdint>
#include <memory>
#include <string>

// What an install stage may do to the window: the only way the modules reach
// it. The main window implements it; a stage keeps the reference it was started
// with and never looks the window up again. Every call is safe from any
// thread, and updates reach the screen in call order. Once the window is gone
// the calls do nothing, and a box answers 0.
class StageHost {
public:
    virtual ~StageHost() = default;

    // The run's record; valid as long as the reference to this host is held.
    virtual InstallContext& Context() = 0;

    virtual void SetStatus(const std::wstring& text) = 0;              // status line
    virtual void SetHint(const std::wstring& text, uint32_t argb) = 0;  // hint line, shown in that colour
    virtual void HideHint() = 0;
    virtual void SetSpeed(const std::wstring& text) = 0;               // speed label, shown
    virtual void HideSpeed() = 0;
    virtual void SetProgress(int value) = 0;                           // the bar
    virtual int ProgressBarValue() = 0;                                // the bar's value now

    // A message box owned by the window (MB_* style); returns the answer (IDOK,
    // IDYES, ...) once the user has given it.
    virtual int ShowBox(const std::wstring& text, const std::wstring& caption, unsigned style) = 0;
    // The warning box "安装失败,请重新安装!" under caption, then the failure page.
    virtual void ShowInstallFailure(const std::wstring& caption) = 0;
    // The same with a warning text of the stage's own.
    virtual void ShowFailureBox(const std::wstring& text, const std::wstring& caption) = 0;
    // Ends the stage: the window handles `done` (its next stage runs) before
    // this returns.
    virtual void StageFinished(ProgressMessage done) = 0;
};

using StageHostRef = std::shared_ptr<StageHost>;

// Colours of the hint line.
constexpr uint32_t kHintInfoColor = 0xFF09A3DC;
constexpr uint32_t kHintWarningColor = 0xFFFF0000;
