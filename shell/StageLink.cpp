#include "shell/StageLink.h"

StageLink::StageLink(StageHost& window, HWND hwnd, std::shared_ptr<InstallContext> context)
    : window_(&window), hwnd_(hwnd), context_(std::move(context)) {}

void StageLink::Detach() {
    std::lock_guard<std::mutex> hold(lock_);
    window_ = nullptr;
    hwnd_ = nullptr;
}

template <typename F>
void StageLink::Forward(F call) {
    std::lock_guard<std::mutex> hold(lock_);
    if (window_) call(*window_);
}

HWND StageLink::Window() {
    std::lock_guard<std::mutex> hold(lock_);
    return hwnd_;
}

void StageLink::SetStatus(const std::wstring& text) { Forward([&](StageHost& w) { w.SetStatus(text); }); }
void StageLink::SetHint(const std::wstring& text, uint32_t argb) {
    Forward([&](StageHost& w) { w.SetHint(text, argb); });
}
void StageLink::HideHint() { Forward([](StageHost& w) { w.HideHint(); }); }
void StageLink::SetSpeed(const std::wstring& text) { Forward([&](StageHost& w) { w.SetSpeed(text); }); }
void StageLink::HideSpeed() { Forward([](StageHost& w) { w.HideSpeed(); }); }
void StageLink::ReportShare(uint64_t done, uint64_t total) {
    Forward([&](StageHost& w) { w.ReportShare(done, total); });
}

// The send waits for the window's thread without holding the lock, so that
// the stages the flow starts meanwhile may use this link too. A window that
// is gone makes SendMessageW return 0 at once.
void StageLink::StageFinished(ProgressMessage done, const StageReport& report) {
    HWND hwnd = Window();
    if (hwnd == nullptr) return;
    context_->Report = report;
    SendMessageW(hwnd, static_cast<UINT>(done), 0, 0);
}
