// The real main window, built as the entry builds it and driven through window
// messages with the entry's message loop: going to the tray while work runs,
// coming back from it, and the ways the window closes.
#include "log/SetupLog.h"
#include "shell/AppId.h"
#include "shell/MainFrame.h"
#include "stage/WindowMessages.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

const wchar_t kAppName[] = L"测试游戏 电脑版";
const std::wstring kDownloadBalloon = L"正在为您下载《测试游戏 电脑版》";
const std::wstring kInstallBalloon = L"正在为您安装《测试游戏 电脑版》";

// Layout coordinates of the buttons (MainFrameUI.xml; the pages start at y 247).
constexpr POINT kMinButton{564, 12};
constexpr POINT kCloseButton{588, 12};
constexpr POINT kFailureButton{300, 247 + 76};

// The support log of this executable, named after its id as the entry names it.
std::wstring LogPath() {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring id = AppIdFromModulePath(module);
    if (id.empty()) id = L"9693";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"setup_" + id + L".log";
}

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    CloseHandle(f);
    return bytes;
}

std::wstring FromUtf8(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

// Set when the window object's destruction posts the quit message.
bool g_quitSeen = false;

// Runs the thread's messages through the entry's loop until done() holds.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {  // posted when the window object goes; the test goes on
                g_quitSeen = true;
                continue;
            }
            if (!UiLib::CPaintManagerUI::PreTranslateAll(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (done && done()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

void Pump(DWORD ms) { PumpUntil(nullptr, ms); }

// True while the shell holds an icon for this window and id.
bool TrayIconExists(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = kTrayIconId;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetupLog::Open(LogPath());
        UiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    }
    static void TearDownTestSuite() { UiLib::CPaintManagerUI::Shutdown(); }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }

    void TearDown() override {
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
        EXPECT_TRUE(PumpUntil([] { return g_quitSeen; }));
        if (hwnd_) {
            EXPECT_FALSE(TrayIconExists(hwnd_)) << "the icon goes with the window";
        }
    }

    // As the entry does it; with no server on the port the information request fails at once.
    void Open() {
        g_quitSeen = false;
        auto* frame = new MainFrame(false, result_);
        frame_ = frame;
        frame->Context().AppName = kAppName;
        frame->Create(nullptr, L"Palmbay", kMainWindowStyle, kMainWindowExStyle, 600, 400, CW_USEDEFAULT, CW_USEDEFAULT);
        hwnd_ = frame->GetHWND();
        ASSERT_NE(hwnd_, nullptr);
        frame->CenterWindow();
        ShowWindow(hwnd_, SW_SHOW);
        // The shadow comes with the first paint ("windowinit").
        ASSERT_TRUE(PumpUntil([this] { return Shadow() && IsWindowVisible(Shadow()); })) << "no shadow window";
        logStart_ = ReadFileBytes(LogPath()).size();
    }

    HWND Shadow() const {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"UIShadowWind", nullptr); w;
             w = FindWindowExW(nullptr, w, L"UIShadowWind", nullptr))
            if (GetWindow(w, GW_OWNER) == hwnd_) return w;
        return nullptr;
    }

    bool Gone() const { return !IsWindow(hwnd_) && g_quitSeen; }

    void Click(POINT pt) {
        const LPARAM at = MAKELPARAM(pt.x, pt.y);
        PostMessageW(hwnd_, WM_MOUSEMOVE, 0, at);
        PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(hwnd_, WM_LBUTTONUP, 0, at);
        Pump(150);
    }

    void SystemClose() {
        PostMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
        Pump(150);
    }

    // The callback the shell sends for a button on the icon.
    void TrayCallback(WPARAM id, LPARAM mouse) {
        PostMessageW(hwnd_, WM_SETUP_TRAY, id, mouse);
        Pump(150);
    }

    // "[tray]" lines written since the window was opened or the last call.
    std::vector<std::wstring> TrayLines() {
        std::string log = ReadFileBytes(LogPath());
        std::string fresh = log.size() > logStart_ ? log.substr(logStart_) : std::string();
        logStart_ = log.size();
        std::vector<std::wstring> lines;
        const std::string tag = "[tray] ";
        for (size_t pos = 0; pos < fresh.size();) {
            size_t end = fresh.find('\n', pos);
            if (end == std::string::npos) end = fresh.size();
            std::string line = fresh.substr(pos, end - pos);
            size_t at = line.find(tag);
            if (at != std::string::npos) lines.push_back(FromUtf8(line.substr(at + tag.size())));
            pos = end + 1;
        }
        return lines;
    }

    // In the tray: main window and shadow hidden, the icon held by the shell,
    // the window still alive.
    void ExpectInTray(const std::wstring& balloon) {
        EXPECT_TRUE(IsWindow(hwnd_)) << "the window must stay";
        EXPECT_FALSE(g_quitSeen);
        EXPECT_FALSE(IsWindowVisible(hwnd_));
        EXPECT_FALSE(IsWindowVisible(Shadow()));
        EXPECT_TRUE(TrayIconExists(hwnd_));
        EXPECT_EQ(TrayLines(), std::vector<std::wstring>{balloon});
    }

    void ExpectShown() {
        EXPECT_TRUE(IsWindowVisible(hwnd_));
        EXPECT_FALSE(IsIconic(hwnd_));
        EXPECT_TRUE(IsWindowVisible(Shadow()));
    }

    InstallContext& Ctx() { return frame_->Context(); }
    // The run as it is in a stage, its download job running or not.
    void Enter(InstallStage stage, bool downloadRunning) {
        Ctx().Stage = stage;
        Ctx().DownloadRunning = downloadRunning ? 1 : 0;
    }

    RunResult result_;
    MainFrame* frame_ = nullptr;  // valid until g_quitSeen
    HWND hwnd_ = nullptr;
    size_t logStart_ = 0;
};

// The caption bits stay for the system menu, the taskbar and accessibility
// tools, yet no non-client area is drawn: the client area is the whole window.
TEST_F(MainWindow, KeepsItsCaptionStyleWithoutANonClientArea) {
    const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_TRUE(style & WS_CLIPSIBLINGS);
    EXPECT_FALSE(style & WS_MAXIMIZE);
    RECT window, client;
    GetWindowRect(hwnd_, &window);
    GetClientRect(hwnd_, &client);
    EXPECT_EQ(window.right - window.left, 600);
    EXPECT_EQ(window.bottom - window.top, 400);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 400);
}

TEST_F(MainWindow, MinimiseWhileDownloadingGoesToTheTrayAndALeftClickOnTheIconBringsItBack) {
    struct Case { const char* stage; InstallStage value; const std::wstring& balloon; };
    const Case cases[] = {
        {"ApkDownload", InstallStage::StageApkDownload, kDownloadBalloon},
        {"PlayerDownload", InstallStage::StagePlayerDownload, kDownloadBalloon},
        {"NetFxDownload", InstallStage::StageNetFxDownload, kDownloadBalloon},
        {"PlayerInstall", InstallStage::StagePlayerInstall, kInstallBalloon},
    };
    EXPECT_FALSE(TrayIconExists(hwnd_)) << "no icon before it is needed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Enter(c.value, true);
        Click(kMinButton);
        ExpectInTray(c.balloon);

        // Other buttons on the icon, and the activation message that shares the number, leave it hidden.
        TrayCallback(kTrayIconId, WM_RBUTTONDOWN);
        TrayCallback(kTrayIconId, WM_LBUTTONUP);
        TrayCallback(TRUE, 0);
        EXPECT_FALSE(IsWindowVisible(hwnd_));

        TrayCallback(kTrayIconId, WM_LBUTTONDOWN);
        ExpectShown();
        EXPECT_EQ(TrayLines(), std::vector<std::wstring>{L"restored"});
        Enter(InstallStage::StageIdle, false);
    }
}

// Without a desktop tray Wine shows the icons in a window of its own; a real
// mouse click on ours there must bring the window back.
TEST_F(MainWindow, ARealClickOnTheIconInTheTrayWindowBringsItBack) {
    Enter(InstallStage::StageApkDownload, true);
    Click(kMinButton);
    ASSERT_FALSE(IsWindowVisible(hwnd_));
    HWND tray = nullptr;
    PumpUntil([&] { return (tray = FindWindowW(nullptr, L"Wine System Tray")) && IsWindowVisible(tray); }, 2000);
    if (!tray || !IsWindowVisible(tray)) GTEST_SKIP() << "no tray window of its own here";
    // Ours is the only icon, in the first cell at the top left of the client area.
    const int cell = GetSystemMetrics(SM_CXSMICON) + 4;
    POINT pt{cell / 2, cell / 2};
    ClientToScreen(tray, &pt);
    SetCursorPos(pt.x, pt.y);
    Pump(100);
    INPUT press[2] = {};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, press, sizeof(INPUT));
    EXPECT_TRUE(PumpUntil([this] { return IsWindowVisible(hwnd_) != FALSE; }, 3000)) << "still hidden";
    ExpectShown();
    Enter(InstallStage::StageIdle, false);
}

TEST_F(MainWindow, CloseWhileInstallingGoesToTheTrayAndTheWindowStays) {
    struct Case { const char* how; bool systemClose; InstallStage stage; };
    const Case cases[] = {
        {"close button, emulator installing", false, InstallStage::StagePlayerInstall},
        {"close button, app installing", false, InstallStage::StageApkInstall},
        {"Alt+F4, emulator installing", true, InstallStage::StagePlayerInstall},
        {"Alt+F4, app installing", true, InstallStage::StageApkInstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        InstallCancelled = 7;
        Enter(c.stage, false);
        if (c.systemClose) SystemClose();
        else Click(kCloseButton);
        Pump(200);  // a posted WM_CLOSE would have arrived by now
        ExpectInTray(kInstallBalloon);
        EXPECT_EQ(InstallCancelled, 7) << "unchanged while installing";

        TrayCallback(kTrayIconId, WM_LBUTTONDOWN);
        ExpectShown();
        TrayLines();
        Enter(InstallStage::StageIdle, false);
    }
}

// The question is modal, but the stages go on meanwhile: when a download's end
// has started an installation by the time the user confirms, the window goes to
// the tray instead of cutting the installation off.
TEST_F(MainWindow, CloseConfirmedAfterAnInstallationBeganGoesToTheTray) {
    Enter(InstallStage::StagePlayerDownload, true);
    InstallCancelled = 7;
    std::thread user([this] {
        HWND box = nullptr;
        for (int i = 0; i < 250 && !(box = FindWindowW(L"#32770", L"系统提示")); ++i) Sleep(20);
        Enter(InstallStage::StagePlayerInstall, false);
        if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    Click(kCloseButton);  // returns once the box has been answered
    user.join();
    Pump(200);  // a posted WM_CLOSE would have arrived by now
    ASSERT_TRUE(IsWindow(hwnd_)) << "the window closed while the emulator was installing";
    ExpectInTray(kInstallBalloon);
    EXPECT_EQ(InstallCancelled, 7) << "unchanged while installing";
    Enter(InstallStage::StageIdle, false);
}

TEST_F(MainWindow, TheRunEndsAsTheWayOutSays) {
    struct Case { const char* how; int page; bool systemClose; POINT button; unsigned char cancelled; };
    const Case cases[] = {
        {"close button on the failure page", PageFailure, false, kCloseButton, 0},
        {"failure button", PageFailure, false, kFailureButton, 1},
        {"Alt+F4 on the finish page", PageFinish, true, {}, 0},
        {"Alt+F4 on the failure page", PageFailure, true, {}, 1},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (!first) {
            ASSERT_NO_FATAL_FAILURE(Open());
        }
        first = false;
        frame_->SelectPage(c.page);
        Pump(100);
        InstallCancelled = 7;
        if (c.systemClose) SystemClose();
        else Click(c.button);
        EXPECT_TRUE(PumpUntil([this] { return Gone(); })) << "the window should have closed";
        EXPECT_EQ(InstallCancelled, c.cancelled);
        EXPECT_FALSE(IsWindow(Shadow()));
    }
}

// A stage keeps the link it was started with: from a worker its updates and
// its hand-over run on the window's thread, in order; once the window is gone
// the link does nothing and still holds the run's record.
TEST_F(MainWindow, AWorkersLinkReachesTheWindowOnlyWhileItExists) {
    StageHostRef link = frame_->Link();
    ASSERT_TRUE(link);
    link->Context().ShortName = L"记录";
    Ctx().Stage = InstallStage::StagePlayerDownload;
    Ctx().Progress = 10;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        link->SetStatus(L"worker status");
        link->ReportShare(1, 2);  // the flow makes it the bar: half of the emulator's 60 on 10
        link->StageFinished(ProgressMessage::ApkInstalled, {});  // returns once the window handled it
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    std::string log = ReadFileBytes(LogPath()).substr(logStart_);
    size_t status = log.find("[status] worker status");
    size_t progress = log.find("[progress] 40");
    size_t stage = log.find("[stage] ignored message 2573 in StagePlayerDownload");
    ASSERT_NE(status, std::string::npos);
    ASSERT_NE(progress, std::string::npos);
    ASSERT_NE(stage, std::string::npos);
    EXPECT_LT(status, progress);
    EXPECT_LT(progress, stage);

    DestroyWindow(hwnd_);
    ASSERT_TRUE(PumpUntil([] { return g_quitSeen; }));
    std::thread late([&] {
        link->SetStatus(L"too late");
        link->ReportShare(2, 2);
        link->StageFinished(ProgressMessage::RuntimeReady, StageReport::Of(Outcome::NetFxMissing));
        EXPECT_EQ(link->Context().ShortName, L"记录");
    });
    late.join();
    EXPECT_EQ(ReadFileBytes(LogPath()).find("too late"), std::string::npos);
}

}  // namespace
