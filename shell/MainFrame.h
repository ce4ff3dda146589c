#pragma once
#include "UiLib/UiLib.h"
#include "flow/InstallFlow.h"
#include "shell/StageSteps.h"
#include "stage/StageHost.h"

#include <memory>
#include <string>

class CShadowWnd;
class StageLink;

constexpr UINT kTrayIconId = 109;
constexpr WORD kSkinResourceId = 103;  // resource type "SKIN"

// The main window: a popup that keeps its caption and system menu bits (the
// frame draws no caption), shown in the taskbar.
constexpr DWORD kMainWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kMainWindowExStyle = WS_EX_APPWINDOW | WS_EX_STATICEDGE;
// The shadow window behind it: a visible overlapped window.
constexpr DWORD kShadowWindowStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
constexpr DWORD kShadowWindowExStyle = WS_EX_STATICEDGE;
static_assert(kMainWindowStyle == 0x86C80000 && kMainWindowExStyle == 0x00060000, "main window styles");
static_assert(kShadowWindowStyle == 0x10CF0000 && kShadowWindowExStyle == 0x00020000, "shadow window styles");

// Pages of "tabswitch".
enum Page : int { PageInstall = 0, PageProgress = 1, PageFinish = 2, PageFailure = 3 };

// Read after the window has gone: 1 when the user cancelled (the exit-time
// offers are skipped then).
extern unsigned char InstallCancelled;

// The setup's one window: skin, bound controls, pages, closing and the tray.
// The stages reach it only through the StageHost it implements, by way of
// Link(); the flow drives the stages (StageSteps) and reaches the window
// through the FlowWindow it implements. The window's thread only draws and
// answers: every stage's work runs on a worker.
class MainFrame : public UiLib::WindowImplBase, public StageHost, private FlowWindow {
public:
    // unattended: nobody sees the window; boxes take their default answers
    // and the run ends by itself once its result is decided. result receives
    // the run's result when the window goes; it must outlive the window.
    MainFrame(bool unattended, RunResult& result);
    ~MainFrame() override;

    // Presses the install button for nobody (unattended runs).
    void StartUnattended();

    // StageHost, on the window's thread (workers use Link()).
    InstallContext& Context() override { return *ctx_; }
    void SetStatus(const std::wstring& text) override;
    void SetHint(const std::wstring& text, uint32_t argb) override;
    void HideHint() override;
    void SetSpeed(const std::wstring& text) override;
    void HideSpeed() override;
    void ReportShare(uint64_t done, uint64_t total) override;
    void StageFinished(ProgressMessage done, const StageReport& report) override;

    // What a stage started now keeps; it outlives the window safely.
    StageHostRef Link() const;

    // FlowWindow, on the window's thread.
    int ShowBox(const std::wstring& text, const std::wstring& caption, unsigned style) override;
    void SelectPage(int page) override;
    void SetBar(int value) override;
    int CurrentPage() const;

    // The install button.
    void StartInstall();
    const InstallFlow& Flow() const { return flow_; }

protected:
    const wchar_t* GetWindowClassName() const override { return L"SetupMainFrame"; }
    std::wstring GetSkinFolder() override { return L"skin\\"; }
    std::wstring GetSkinFile() override { return L"MainFrameUI.xml"; }
    UiLib::UILIB_RESOURCETYPE GetResourceType() const override { return UiLib::UILIB_ZIPRESOURCE; }
    const wchar_t* GetResourceID() const override { return MAKEINTRESOURCEW(kSkinResourceId); }
    LONG CreateStyle(LONG style) const override;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(UiLib::TNotifyUI& msg) override;

private:
    void Log(const wchar_t* category, const std::wstring& text) override;
    void RunDecided(const RunResult& result) override;

    bool HandleStageMessage(UINT msg);
    void FocusPageButton(int page);
    LRESULT OnSysCommandClose();
    void OnCloseClicked();
    void OnMinClicked();
    void OnFinishClicked();
    void EndRun(unsigned char cancelled, bool deleteApk);
    void GoToTray(const wchar_t* balloonFormat);
    void RestoreFromTray();
    void BringForward();
    void CreateShadow();
    void PlaceShadow();
    void ShowShadow(int cmd);
    bool Installing() const { return ctx_->ApkInstalling() || ctx_->PlayerInstalling(); }
    bool Downloading() const {
        return ctx_->ApkDownloading() || ctx_->PlayerDownloading() || ctx_->NetFxDownloading();
    }

    const bool unattended_;
    bool ending_ = false;
    RunResult& result_;
    std::shared_ptr<InstallContext> ctx_;
    std::shared_ptr<StageLink> link_;
    StageSteps steps_;
    InstallFlow flow_;
    CShadowWnd* shadow_ = nullptr;

    UiLib::CButtonUI* closeBtn_ = nullptr;
    UiLib::CButtonUI* minBtn_ = nullptr;
    UiLib::CProgressUI* progress_ = nullptr;
    UiLib::CTabLayoutUI* tabs_ = nullptr;
    UiLib::CLabelUI* appIcon_ = nullptr;
    UiLib::CLabelUI* appName_ = nullptr;
    UiLib::CLabelUI* status_ = nullptr;
    UiLib::CLabelUI* speed_ = nullptr;
    UiLib::CLabelUI* hint_ = nullptr;
    UiLib::CButtonUI* installBtn_ = nullptr;
    UiLib::CButtonUI* finishBtn_ = nullptr;
    UiLib::CButtonUI* wrongBtn_ = nullptr;
};
