#pragma once
#include "UiLib/UiLib.h"
#include "flow/InstallFlow.h"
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

// Process-wide flags read after the window has gone.
extern unsigned char InstallCancelled;  // 1: the user cancelled; exit-time offers are skipped
extern volatile long Finished;          // the run reached StageFinished
extern unsigned char RunFailed;         // 1: a failure page or a failure box was shown

// The setup's one window: skin, bound controls, pages, closing and the tray,
// and the stage handlers of the install flow. The stages reach it only
// through the StageHost it implements, by way of Link(); the flow reaches the
// modules through the FlowSteps it implements.
class MainFrame : public UiLib::WindowImplBase, public StageHost, private FlowSteps {
public:
    // unattended: nobody sees the window; boxes take their default answers
    // and the run ends by itself on its finish or failure.
    explicit MainFrame(bool unattended = false);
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
    void SetProgress(int value) override;
    int ProgressBarValue() override;
    int ShowBox(const std::wstring& text, const std::wstring& caption, unsigned style) override;
    void ShowInstallFailure(const std::wstring& caption) override;
    void ShowFailureBox(const std::wstring& text, const std::wstring& caption) override;
    void StageFinished(ProgressMessage done) override;

    // What a stage started now keeps; it outlives the window safely.
    StageHostRef Link() const;

    void SelectPage(int page) override;
    int CurrentPage() const;

    // Install flow stages (run on the UI thread).
    void StartInstall();
    void OnRuntimeReady();
    void OnNetFxDownloaded();
    void OnPlayerDownloaded();
    void OnPlayerInstalled();
    void OnApkDownloaded();
    void OnApkInstalled();
    void StartEmulatorInstall() override;
    void CheckDiskSpace() override;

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
    // FlowSteps: the modules, for the flow.
    bool NetFxPresent() override;
    void StartToolAcquisition() override;
    void StartDownload(const std::wstring& url, ProgressMessage done, std::wstring* localPath, int weight) override;
    PackageCheck CheckDownloaded(FlowPackage package) override;
    void StartNetFxInstall(bool mayFetchAgain) override;
    bool DetectEmulator() override;
    void RemoveLeftoverPlayerPackage() override;
    bool StartApkInstall(bool mayFetchAgain) override;
    void DeletePackage(const std::wstring& path) override;
    void CreateShortcut() override;
    void Log(const wchar_t* category, const std::wstring& text) override;

    bool HandleProgressMessage(UINT msg);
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
    std::shared_ptr<InstallContext> ctx_;
    std::shared_ptr<StageLink> link_;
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
