#include "shell/StageLink.h"

static_assert(kWindowAppFirst == WM_APP, "the link's requests are numbered from WM_APP");

namespace {

struct BoxRequest {
    const std::wstring* text;
    const std::wstring* caption;
    unsigned style;
};

}  // namespace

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
void StageLink::SetProgress(int value) { Forward([&](StageHost& w) { w.SetProgress(value); }); }

int StageLink::ProgressBarValue() {
    int value = context_->Progress;
    Forward([&](StageHost& w) { value = w.ProgressBarValue(); });
    return value;
}

// The sends below wait for the window's thread without holding the lock, so
// that the handler they start may use this link too. A window that is gone
// makes SendMessageW return 0 at once.
int StageLink::ShowBox(const std::wstring& text, const std::wstring& caption, unsigned style) {
    HWND hwnd = Window();
    if (hwnd == nullptr) return 0;
    BoxRequest request{&text, &caption, style};
    return static_cast<int>(SendMessageW(hwnd, WM_SETUP_BOX_REQUEST, 0, reinterpret_cast<LPARAM>(&request)));
}

void StageLink::ShowInstallFailure(const std::wstring& caption) {
    HWND hwnd = Window();
    if (hwnd) SendMessageW(hwnd, WM_SETUP_FAILURE_REQUEST, 0, reinterpret_cast<LPARAM>(&caption));
}

void StageLink::ShowFailureBox(const std::wstring& text, const std::wstring& caption) {
    HWND hwnd = Window();
    BoxRequest request{&text, &caption, MB_ICONWARNING};
    if (hwnd) SendMessageW(hwnd, WM_SETUP_FAILURE_BOX_REQUEST, 0, reinterpret_cast<LPARAM>(&request));
}

void StageLink::StageFinished(ProgressMessage done) {
    HWND hwnd = Window();
    if (hwnd) SendMessageW(hwnd, static_cast<UINT>(done), 0, 0);
}

bool StageLink::HandleRequest(StageHost& window, UINT msg, LPARAM lParam, LRESULT& result) {
    if (msg == WM_SETUP_BOX_REQUEST) {
        const auto* r = reinterpret_cast<const BoxRequest*>(lParam);
        result = window.ShowBox(*r->text, *r->caption, r->style);
        return true;
    }
    if (msg == WM_SETUP_FAILURE_BOX_REQUEST) {
        const auto* r = reinterpret_cast<const BoxRequest*>(lParam);
        window.ShowFailureBox(*r->text, *r->caption);
        result = 0;
        return true;
    }
    if (msg == WM_SETUP_FAILURE_REQUEST) {
        window.ShowInstallFailure(*reinterpret_cast<const std::wstring*>(lParam));
        result = 0;
        return true;
    }
    return false;
}
