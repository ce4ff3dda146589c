#pragma once
#include "stage/StageHost.h"

#include <windows.h>

#include <memory>
#include <mutex>

// The StageHost the stages are given. It forwards to the window while the
// window exists, and shares the run's record so that a worker outliving the
// window still holds valid memory. A stage's end travels as its window
// message, so the flow always runs on the window's thread; the other calls
// only queue control updates and are forwarded under a lock that the window
// takes when it goes away.
class StageLink final : public StageHost {
public:
    StageLink(StageHost& window, HWND hwnd, std::shared_ptr<InstallContext> context);

    // The window is going: later calls do nothing.
    void Detach();

    InstallContext& Context() override { return *context_; }
    void SetStatus(const std::wstring& text) override;
    void SetHint(const std::wstring& text, uint32_t argb) override;
    void HideHint() override;
    void SetSpeed(const std::wstring& text) override;
    void HideSpeed() override;
    void ReportShare(uint64_t done, uint64_t total) override;
    void StageFinished(ProgressMessage done, const StageReport& report) override;

private:
    template <typename F>
    void Forward(F call);
    HWND Window();

    std::mutex lock_;
    StageHost* window_;
    HWND hwnd_;
    std::shared_ptr<InstallContext> context_;
};
