#include "shell/MainFrame.h"
#include "stage/EmulatorComponent.h"
#include "log/SetupLog.h"
#include "net/AppInfo.h"
#include "shell/AppId.h"
#include "shell/OneRun.h"
#include "shell/ShadowWnd.h"
#include "shell/StageLink.h"
#include "sys/Files.h"
#include "sys/Paths.h"
#include "sys/ShellStart.h"

#include <shellapi.h>
#include <cwchar>

unsigned char InstallCancelled = 0;

namespace {

constexpr LPARAM kKeyRepeatBit = 1 << 30;  // WM_KEYDOWN: the key was already down
constexpr WPARAM kSysCommandMask = 0xFFF0;  // WM_SYSCOMMAND: the low four bits are the system's own

std::wstring Hex(DWORD v) {
    wchar_t buf[16];
    swprintf(buf, 16, L"%08X", static_cast<unsigned>(v));
    return buf;
}

const wchar_t* AnswerName(int id) {
    switch (id) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"Cancel";
    case IDYES: return L"Yes";
    case IDNO: return L"No";
    case IDABORT: return L"Abort";
    case IDRETRY: return L"Retry";
    case IDIGNORE: return L"Ignore";
    default: return L"none";
    }
}

// The answer that changes least: No to a question (install again, upgrade),
// Cancel to a confirmation, OK to a report.
int UnattendedAnswer(unsigned style) {
    switch (style & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDNO;
    case MB_OKCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

}  // namespace

MainFrame::MainFrame(bool unattended, RunResult& result)
    : unattended_(unattended),
      result_(result),
      ctx_(std::make_shared<InstallContext>()),
      steps_(ctx_),
      flow_(*this, steps_, *this) {
    AppInfo info;
    info.AppId = AppIdFromModulePath(sys::ModulePath());
    // The icon follows the run's one rule for packages that fail their check.
    RequestAppInfo(info, [this] { return flow_.Fetches().Allow(Package::Icon); });
    InstallContext& ctx = *ctx_;
    ctx.AppId = info.AppId;
    ctx.TempFolder = sys::TempFolder();
    ctx.AppName = info.AppName;
    ctx.ShortName = info.ShortName;
    ctx.ApkUrl = info.ApkUrl;
    ctx.NetFxUrl = info.NetFxUrl;
    ctx.PlayerUrl = info.PlayerUrl;
    ctx.IconUrl = info.IconUrl;
    ctx.IconFolder = info.IconFolder;
    ctx.IconPath = info.IconPath;
    ctx.NetFxSha256 = info.NetFxSha256;
    ctx.PlayerSha256 = info.PlayerSha256;
    ctx.ApkSha256 = info.ApkSha256;
    ctx.IconSha256 = info.IconSha256;
    ctx.EngineSha256 = info.EngineSha256;
    ctx.ToolSha256 = info.ToolSha256;
    ctx.ReplySigned = info.ReplySigned;
}

MainFrame::~MainFrame() {
    if (link_) link_->Detach();
    flow_.Leave();
    result_ = flow_.Result();
    // The window is gone: take our leftovers with it and end the loop (the
    // tool's package went when the run let go of the shared parts).
    sys::DeleteFileQuietly(ctx_->IconPath);
    PostQuitMessage(0);
}

StageHostRef MainFrame::Link() const { return link_; }

void MainFrame::StartUnattended() {
    ::PostMessageW(GetHWND(), WM_SETUP_START_UNATTENDED, 0, 0);
}

void MainFrame::OnFinalMessage(HWND) {
    delete this;
}

// The caption bits stay (the system menu, the taskbar and accessibility tools
// go by them); the frame handles WM_NCCALCSIZE, so no caption is drawn.
LONG MainFrame::CreateStyle(LONG style) const {
    return (style & ~WS_MAXIMIZE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

LRESULT MainFrame::OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    link_ = std::make_shared<StageLink>(*this, GetHWND(), ctx_);
    steps_.SetLink(link_);
    LRESULT result = WindowImplBase::OnCreate(msg, wParam, lParam, handled);
    SIZE size = m_PaintManager.Scale(m_PaintManager.GetInitSize());
    if (size.cx > 0 && size.cy > 0)
        SetWindowPos(GetHWND(), nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);

    auto find = [this](const wchar_t* name) { return m_PaintManager.FindControlByName(name); };
    closeBtn_ = dynamic_cast<UiLib::CButtonUI*>(find(L"closebtn"));
    minBtn_ = dynamic_cast<UiLib::CButtonUI*>(find(L"minbtn"));
    progress_ = dynamic_cast<UiLib::CProgressUI*>(find(L"progress"));
    tabs_ = dynamic_cast<UiLib::CTabLayoutUI*>(find(L"tabswitch"));
    appIcon_ = dynamic_cast<UiLib::CLabelUI*>(find(L"apkinfomation"));
    appName_ = dynamic_cast<UiLib::CLabelUI*>(find(L"apkname"));
    status_ = dynamic_cast<UiLib::CLabelUI*>(find(L"whatisdoing"));
    speed_ = dynamic_cast<UiLib::CLabelUI*>(find(L"Downloadspeed"));
    hint_ = dynamic_cast<UiLib::CLabelUI*>(find(L"Promptinformation"));
    installBtn_ = dynamic_cast<UiLib::CButtonUI*>(find(L"installbtn"));
    finishBtn_ = dynamic_cast<UiLib::CButtonUI*>(find(L"finishbtn"));
    wrongBtn_ = dynamic_cast<UiLib::CButtonUI*>(find(L"wrongbtn"));

    if (appIcon_) {
        appIcon_->SetBkImage(ctx_->IconPath);
        appIcon_->SetAccName(ctx_->AppName);  // a screen reader names the picture after the game
    }
    if (appName_) appName_->SetText(ctx_->AppName);
    // A long game name gives way inside its 《》 so that the rest of the hint shows.
    if (hint_) hint_->SetShortenBetween(L'《', L'》');
    if (tabs_ == nullptr) SetupLog::Write(L"window", L"skin missing or incomplete: no page switch");
    return result;
}

LRESULT MainFrame::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Control updates queued by workers land before whatever this message does.
    m_PaintManager.FlushUiQueue();

    switch (msg) {
    case WM_DESTROY:
        // Stages still running from here on talk to nobody.
        if (link_) link_->Detach();
        break;
    case WM_MOVE:
        PlaceShadow();
        break;
    case WM_DPICHANGED: {
        // The framework lays the window out anew; the shadow takes its scale.
        if (shadow_ != nullptr) shadow_->SetDpi(HIWORD(wParam));
        LRESULT result = WindowImplBase::HandleMessage(msg, wParam, lParam);
        PlaceShadow();
        return result;
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) ShowShadow(SW_SHOWNA);  // the framework sets the corners
        break;
    case WM_SHOWWINDOW:
        return 0;
    case WM_SETUP_TRAY:
        if (wParam == kTrayIconId && lParam == WM_LBUTTONDOWN) RestoreFromTray();
        return 0;
    case WM_COMMAND:
        return 0;
    case WM_SETUP_START_UNATTENDED:
        SetupLog::Write(L"click", L"installbtn (unattended)");
        SelectPage(PageProgress);
        StartInstall();
        return 0;
    case WM_SETUP_BRING_FORWARD:
        BringForward();
        return 0;
    case WM_KEYDOWN:
        // Esc is the close button; a held key's repeats do nothing more.
        if (wParam != VK_ESCAPE) break;
        if ((lParam & kKeyRepeatBit) == 0) {
            SetupLog::Write(L"key", L"Escape");
            OnCloseClicked();
        }
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & kSysCommandMask) == SC_CLOSE) return OnSysCommandClose();
        return DefWindowProcW(GetHWND(), msg, wParam, lParam);
    default:
        if (HandleStageMessage(msg)) return 0;
        break;
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

// Every stage's end goes to the flow, which decides what follows.
bool MainFrame::HandleStageMessage(UINT msg) {
    switch (static_cast<ProgressMessage>(msg)) {
    case ProgressMessage::RuntimeReady:
    case ProgressMessage::NetFxDownloaded:
    case ProgressMessage::PlayerDownloaded:
    case ProgressMessage::PlayerInstalled:
    case ProgressMessage::ApkDownloaded:
    case ProgressMessage::ApkInstalled:
    case ProgressMessage::StageDone:
        flow_.Handle(static_cast<ProgressMessage>(msg));
        return true;
    case ProgressMessage::None: break;
    }
    return false;
}

void MainFrame::StartInstall() { flow_.Start(); }

void MainFrame::Notify(UiLib::TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        CreateShadow();
        FocusPageButton(CurrentPage());
        return;
    }
    if (msg.sType == L"setfocus" && msg.pSender != nullptr) {
        SetupLog::Write(L"focus", msg.pSender->GetName());
        return;
    }
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    const std::wstring name = msg.pSender->GetName();
    SetupLog::Write(L"click", name);
    if (name == L"closebtn") {
        OnCloseClicked();
    } else if (name == L"minbtn") {
        OnMinClicked();
    } else if (name == L"installbtn") {
        SelectPage(PageProgress);
        StartInstall();
    } else if (name == L"finishbtn") {
        OnFinishClicked();
    } else if (name == L"wrongbtn") {
        EndRun(1, true);
    }
}

// Every way out of the run: what InstallCancelled says, whether the APK goes,
// and the window closes.
void MainFrame::EndRun(unsigned char cancelled, bool deleteApk) {
    if (ending_) return;
    ending_ = true;
    InstallCancelled = cancelled;
    flow_.Leave();
    result_ = flow_.Result();
    steps_.LetGoOfApk();
    if (deleteApk) sys::DeleteFileQuietly(ctx_->ApkPath);
    SetupLog::Write(L"window", std::wstring(L"end of run, cancelled=") + (cancelled ? L"1" : L"0"));
    ::PostMessageW(GetHWND(), WM_CLOSE, 0, 0);
}

void MainFrame::OnFinishClicked() {
    const std::wstring runner = ctx_->PlayerFolder + emulator::kRunApp;
    // The game runs as the signed-in user, not with the setup's elevation.
    const sys::ShellStartResult start = sys::StartAsSignedInUser(runner, ctx_->RunArguments, L"open", SW_SHOWNORMAL);
    SetupLog::Write(L"finish", L"start " + runner + L" " + ctx_->RunArguments + L" " + start.why);
    if (!start.started) {
        // The game is installed; only its start failed. The APK and the page
        // stay, so the user can try again once the launcher is back.
        SetupLog::Write(L"finish", L"the launcher could not be started (error " + std::to_wstring(start.error) + L")");
        flow_.Report(Outcome::LauncherNotStarted);
        return;
    }
    EndRun(0, true);
}

void MainFrame::OnCloseClicked() {
    if (Installing()) {
        GoToTray(L"正在为您安装《%s》");
        return;
    }
    int page = CurrentPage();
    if (page == PageFinish || page == PageFailure) {
        EndRun(0, ctx_->Finished());  // closing as finished
        return;
    }
    if (ShowBox(L"此操作将退出安装程序，是否继续？", L"系统提示", MB_OKCANCEL) != IDOK) return;
    // The stages go on while the question is open: a download that ended
    // meanwhile may have started an installation, which closing would cut off.
    if (Installing()) {
        GoToTray(L"正在为您安装《%s》");
        return;
    }
    EndRun(1, false);
}

void MainFrame::OnMinClicked() {
    if (Downloading()) {
        GoToTray(L"正在为您下载《%s》");
    } else if (Installing()) {
        GoToTray(L"正在为您安装《%s》");
    } else {
        ::SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
}


LRESULT MainFrame::OnSysCommandClose() {
    if (Installing()) {
        GoToTray(L"正在为您安装《%s》");
        return 0;
    }
    SetupLog::Write(L"window", L"system close");
    if (CurrentPage() == PageFinish)
        EndRun(0, true);
    else
        EndRun(1, false);
    return 0;
}

void MainFrame::GoToTray(const wchar_t* balloonFormat) {
    ShowShadow(SW_HIDE);
    ::ShowWindow(GetHWND(), SW_HIDE);
    std::wstring text = balloonFormat;
    size_t at = text.find(L"%s");
    if (at != std::wstring::npos) text.replace(at, 2, ctx_->AppName);
    m_PaintManager.AddTrayIcon(GetHWND(), kTrayIconId, nullptr, WM_SETUP_TRAY);
    m_PaintManager.SetBalloon(text.c_str(), L"Palmbay");
    SetupLog::Write(L"tray", text);
}

void MainFrame::RestoreFromTray() {
    ShowShadow(SW_SHOWNORMAL);
    ::ShowWindow(GetHWND(), IsIconic(GetHWND()) ? SW_SHOWNOACTIVATE : SW_SHOWNA);
    SetForegroundWindow(GetHWND());
    SetupLog::Write(L"tray", L"restored");
}

void MainFrame::BringForward() {
    if (unattended_) {
        SetupLog::Write(L"window", L"another copy asked for the window; none is shown in an unattended run");
        return;
    }
    SetupLog::Write(L"window", L"brought forward for another copy");
    RestoreFromTray();
}

void MainFrame::CreateShadow() {
    if (shadow_ != nullptr || unattended_) return;
    shadow_ = new CShadowWnd();
    shadow_->Create(GetHWND(), L"Palmbay安装", kShadowWindowStyle, kShadowWindowExStyle, 606, 406, CW_USEDEFAULT,
                    CW_USEDEFAULT);
    shadow_->CenterWindow();
    shadow_->SetDpi(m_PaintManager.GetDpi());
    PlaceShadow();
}

// Its frame is 3 layout units all round, at the main window's scale.
void MainFrame::PlaceShadow() {
    if (shadow_ == nullptr || shadow_->GetHWND() == nullptr) return;
    RECT rc;
    GetWindowRect(GetHWND(), &rc);
    const int frame = m_PaintManager.Scale(3);
    SetWindowPos(shadow_->GetHWND(), GetHWND(), rc.left - frame, rc.top - frame, rc.right - rc.left + 2 * frame,
                 rc.bottom - rc.top + 2 * frame, SWP_NOACTIVATE);
}

void MainFrame::ShowShadow(int cmd) {
    if (shadow_ != nullptr && shadow_->GetHWND() != nullptr) ::ShowWindow(shadow_->GetHWND(), cmd);
}

// --- StageHost on the window's thread ------------------------------------

void MainFrame::SetStatus(const std::wstring& text) {
    SetupLog::Write(L"status", text);
    if (status_) status_->SetText(text);
}

void MainFrame::SetHint(const std::wstring& text, uint32_t argb) {
    SetupLog::Write(L"hint", text + L" #" + Hex(argb));
    if (!hint_) return;
    hint_->SetText(text);
    hint_->SetTextColor(argb);
    hint_->SetVisible(true);
}

void MainFrame::HideHint() {
    if (hint_) hint_->SetVisible(false);
}

void MainFrame::SetSpeed(const std::wstring& text) {
    SetupLog::Write(L"speed", text);
    if (!speed_) return;
    speed_->SetText(text);
    speed_->SetVisible(true);
}

void MainFrame::HideSpeed() {
    if (speed_) speed_->SetVisible(false);
}

// A worker's share lands on the window's thread, where the flow runs.
void MainFrame::ReportShare(uint64_t done, uint64_t total) {
    m_PaintManager.RunOnUiThread([this, done, total] { flow_.Share(done, total); });
}

void MainFrame::SetBar(int value) {
    SetupLog::Write(L"progress", std::to_wstring(value));
    if (progress_) progress_->SetValue(value);
}

void MainFrame::SelectPage(int page) {
    SetupLog::Write(L"page", std::to_wstring(page));
    if (tabs_) tabs_->SelectItem(page);
    FocusPageButton(page);
}

void MainFrame::Log(const wchar_t* category, const std::wstring& text) { SetupLog::Write(category, text); }

// Without a user a decided run ends at once: finished as the finish button
// would end it (without the game's start), failed as the failure page's button.
void MainFrame::RunDecided(const RunResult& result) {
    result_ = result;
    if (!unattended_) return;
    if (result.end == RunState::Finished) EndRun(0, true);
    if (result.end == RunState::Failed) EndRun(1, true);
}

// The page's own button takes the focus, so Enter or Space presses it. The
// window is not made to take the keyboard: a page may show while it is in
// the tray or behind another program.
void MainFrame::FocusPageButton(int page) {
    UiLib::CButtonUI* button = page == PageInstall ? installBtn_
                             : page == PageFinish  ? finishBtn_
                             : page == PageFailure ? wrongBtn_
                                                   : nullptr;
    if (button) m_PaintManager.SetFocusControl(button, false);
}

int MainFrame::CurrentPage() const {
    return tabs_ ? tabs_->GetCurSel() : PageInstall;
}

int MainFrame::ShowBox(const std::wstring& text, const std::wstring& caption, unsigned style) {
    SetupLog::Write(L"messagebox", L"caption=" + caption + L" text=" + text);
    if (unattended_) {
        const int answer = UnattendedAnswer(style);
        SetupLog::Write(L"messagebox", std::wstring(L"answer=") + AnswerName(answer) + L" (unattended)");
        return answer;
    }
    int answer = MessageBoxW(GetHWND(), text.c_str(), caption.c_str(), style);
    SetupLog::Write(L"messagebox", std::wstring(L"answer=") + AnswerName(answer));
    return answer;
}

void MainFrame::StageFinished(ProgressMessage done, const StageReport& report) {
    ctx_->Report = report;
    ::SendMessageW(GetHWND(), static_cast<UINT>(done), 0, 0);
}
