#pragma once
#include "UiLib/UiLib.h"
#include "shell/InstallContext.h"
#include "shell/ProgressMessage.h"

#include <string>

class CShadowWnd;

// The setup's one window: skin, bound controls, pages, closing and the tray,
// and the stage handlers of the install flow.
class MainFrame : public UiLib::WindowImplBase {
public:
    MainFrame();
    ~MainFrame() override;

    InstallContext& Context() { return ctx_; }

    // Control access; callable from any thread, applied on the UI thread in call order.
    void SetStatus(const std::wstring& text);
    void SetHint(const std::wstring& text, DWORD argb);
    void HideHint();
    void ShowSpeed(bool show);
    void SetProgressValue(int value);
    void SelectPage(int page);
    int CurrentPage() const;

    // Message box owned by the window; the text, caption and answer are logged.
    int ShowBox(const std::wstring& text, const std::wstring& caption, UINT flags);
    void ShowInstallFailure(const std::wstring& caption);

    // Unpacks a RAR package (any thread; one extraction at a time).
    bool ExtractArchive(const std::wstring& destFolder, const std::wstring& archivePath,
                        std::wstring* launcherFolder);

    // Install flow stages (run on the UI thread).
    void StartInstall();
    void OnRuntimeReady();
    void OnNetFxDownloaded();
    void OnPlayerDownloaded();
    void OnPlayerInstalled();
    void OnApkDownloaded();
    void OnApkInstalled();
    void StartEmulatorInstall();
    void CheckDiskSpace();
    int ProgressBarValue() const;

protected:
    const wchar_t* GetWindowClassName() const override { return L"SetupMainFrame"; }
    std::wstring GetSkinFolder() override { return L"skin\\"; }
    std::wstring GetSkinFile() override { return L"MainFrameUI.xml"; }
    UiLib::UILIB_RESOURCETYPE GetResourceType() const override { return UiLib::UILIB_ZIPRESOURCE; }
    const wchar_t* GetResourceID() const override { return MAKEINTRESOURCEW(103); }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(UiLib::TNotifyUI& msg) override;

private:
    bool HandleProgressMessage(UINT msg);
    LRESULT OnSysCommandClose();
    void OnCloseClicked();
    void OnMinClicked();
    void CloseAsFinished();
    void GoToTray(const wchar_t* balloonFormat);
    void RestoreFromTray();
    void CreateShadow();
    void PlaceShadow();
    void ShowShadow(int cmd);
    bool Installing() const { return ctx_.ApkInstalling || ctx_.PlayerInstalling; }
    bool Downloading() const {
        return ctx_.ApkDownloading || ctx_.PlayerDownloading || ctx_.NetFxDownloading;
    }

    InstallContext ctx_;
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

// The one main window; workers reach the window and the context through it.
extern MainFrame* g_MainFrame;
