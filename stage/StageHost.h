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
// the calls do nothing. Stages never show a box or decide what follows: they
// report, and the flow decides.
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
    // How far the stage's work is within its own share of the bar (done of
    // total); the flow turns it into the bar's value.
    virtual void ReportShare(uint64_t done, uint64_t total) = 0;

    // Ends the stage with what it reports: the report goes into the run's
    // record (InstallContext::Report) and the window handles `done` (the flow
    // decides what follows) before this returns.
    virtual void StageFinished(ProgressMessage done, const StageReport& report = {}) = 0;
};

using StageHostRef = std::shared_ptr<StageHost>;

// Colours of the hint line.
constexpr uint32_t kHintInfoColor = 0xFF09A3DC;
constexpr uint32_t kHintWarningColor = 0xFFFF0000;
