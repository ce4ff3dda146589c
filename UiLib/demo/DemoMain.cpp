// uilib_demo SKIN.zip [LAYOUT] [LOGFILE]
// Shows a layout from a skin package with a drop-shadow window behind it, and
// drives the progress page from a worker thread through the control setters.
#include "UiLib/UiLib.h"
#include "UiLib/ImageLoader.h"

#include <cstdio>
#include <string>
#include <thread>

using namespace UiLib;

namespace {

// Stays null unless a third argument names a log file, and Log then writes nothing.
FILE* g_log = nullptr;

// fmt must consume exactly two %ls arguments; b is empty when the caller gives only one.
void Log(const wchar_t* fmt, const std::wstring& a, const std::wstring& b = L"") {
    if (!g_log) return;
    std::fwprintf(g_log, fmt, a.c_str(), b.c_str());
    std::fputwc(L'\n', g_log);
    std::fflush(g_log);
}

// Owned popup drawn from shadow.xml; it is heap-allocated and deletes itself in OnFinalMessage.
class DemoShadow : public CWindowWnd, public INotifyUI {
public:
    void Notify(TNotifyUI&) override {}

protected:
    const wchar_t* GetWindowClassName() const override { return L"UiLibDemoShadow"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CREATE) {
            LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
            ::SetWindowLongW(m_hWnd, GWL_STYLE, (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
            m_pm.AttachWindow(m_hWnd);
            CDialogBuilder builder;
            // If shadow.xml does not build, no root is attached and the window shows nothing from
            // a layout.
            if (CControlUI* root = builder.Create(L"shadow.xml", nullptr, &m_pm)) m_pm.AttachRoot(root);
            m_pm.AddNotifyReceiver(this);
            return 0;
        }
        // No non-client area is computed or painted, and every point is client, so the shadow
        // cannot be dragged by the mouse.
        if (msg == WM_NCCALCSIZE || msg == WM_NCPAINT) return 0;
        if (msg == WM_NCHITTEST) return HTCLIENT;
        LRESULT result = 0;
        if (m_pm.HandleWindowMessage(msg, wParam, lParam, result)) return result;
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
    void OnFinalMessage(HWND) override { delete this; }

private:
    CPaintManagerUI m_pm;
};

class DemoFrame : public WindowImplBase {
public:
    explicit DemoFrame(std::wstring layout) : m_layout(std::move(layout)) {}

    void InitWindow() override {
        // Find yields null unless the name exists and the control answers to the interface, so
        // each cast is on a checked pointer that may still be null.
        m_progress = static_cast<CProgressUI*>(Find(L"progress", L"Progress"));
        m_status = static_cast<CLabelUI*>(Find(L"whatisdoing", L"Label"));
        m_tabs = static_cast<CTabLayoutUI*>(Find(L"tabswitch", L"TabLayout"));
        Log(L"init progress=%ls tabs=%ls", m_progress ? L"yes" : L"no", m_tabs ? L"yes" : L"no");
    }

    void Notify(TNotifyUI& msg) override {
        std::wstring sender = msg.pSender ? msg.pSender->GetName() : L"";
        Log(L"notify %ls %ls", msg.sType, sender);
        if (msg.sType == L"windowinit") {
            LogGeometry();
            // The frame is passed as parent, which for a WS_POPUP makes it the owner; 606x406 is
            // the frame's 600x400 plus 3 px on each side, matching the -3 offset in FollowShadow.
            m_shadow = new DemoShadow;
            m_shadow->Create(m_hWnd, L"shadow", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 606, 406);
            FollowShadow();
            StartWorker();
            // Timer id 7 fires every 400 ms; the handler below stops it on the third tick, after
            // about 1.2 s.
            if (m_progress) m_PaintManager.StartControlTimer(m_progress, 7, 400);
        } else if (msg.sType == L"click") {
            if (sender == L"closebtn") Close();
            else if (sender == L"minbtn") ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            else if (sender == L"installbtn" && m_tabs) m_tabs->SelectItem(1);
            else if ((sender == L"finishbtn" || sender == L"wrongbtn") && m_tabs) m_tabs->SelectItem(0);
        } else if (msg.sType == L"timer" && m_progress) {
            if (++m_ticks == 3) m_PaintManager.StopControlTimer(m_progress, 7);
        }
    }

protected:
    const wchar_t* GetWindowClassName() const override { return L"UiLibDemoFrame"; }
    std::wstring GetSkinFile() override { return m_layout; }
    UILIB_RESOURCETYPE GetResourceType() const override { return UILIB_ZIP; }

    LRESULT OnMove(UINT, WPARAM, LPARAM, BOOL& bHandled) override {
        FollowShadow();
        // FALSE lets the base processing of WM_MOVE continue after the shadow is moved.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) override {
        ::PostQuitMessage(0);
        bHandled = FALSE;
        return 0;
    }
    void OnFinalMessage(HWND) override { delete this; }

private:
    CControlUI* Find(const wchar_t* name, const wchar_t* iface) {
        CControlUI* c = m_PaintManager.FindControlByName(name);
        return c && c->GetInterface(iface) ? c : nullptr;
    }

    void LogGeometry() {
        CControlUI* root = m_PaintManager.GetRoot();
        auto* main = root ? static_cast<CContainerUI*>(root->GetInterface(L"Container")) : nullptr;
        for (int i = 0; main && i < main->GetCount(); ++i) {
            RECT rc = main->GetItemAt(i)->GetPos();
            wchar_t text[96];
            std::swprintf(text, 96, L"%ld,%ld,%ld,%ld", rc.left, rc.top, rc.right, rc.bottom);
            Log(L"band %ls %ls", std::to_wstring(i), text);
        }
    }

    void FollowShadow() {
        if (!m_shadow || !m_shadow->GetHWND()) return;
        RECT rc;
        ::GetWindowRect(m_hWnd, &rc);
        ::SetWindowPos(m_shadow->GetHWND(), m_hWnd, rc.left - 3, rc.top - 3, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }

    void StartWorker() {
        CProgressUI* progress = m_progress;
        CLabelUI* status = m_status;
        auto* speed = static_cast<CLabelUI*>(Find(L"Downloadspeed", L"Label"));
        auto* hint = static_cast<CLabelUI*>(Find(L"Promptinformation", L"Label"));
        // Progress and status are required; speed and hint are written only when found.
        if (!progress || !status) return;
        // Like the installer's workers: plain setters from another thread.
        std::thread([progress, status, speed, hint] {
            // v takes 40, 44, ..., 72, which is nine steps about 60 ms apart.
            for (int v = 40; v <= 72; v += 4) {
                progress->SetValue(v);
                status->SetText(L"已下载 " + std::to_wstring(v) + L"%");
                if (speed) speed->SetText(L"下载速度 " + std::to_wstring(100 + v) + L"KB/S");
                ::Sleep(60);
            }
            if (hint) {
                hint->SetTextColor(0xFFFF0000);
                hint->SetText(L"重要提示: set from a worker thread");
            }
        }).detach();
    }

    std::wstring m_layout;
    DemoShadow* m_shadow = nullptr;
    CProgressUI* m_progress = nullptr;
    CLabelUI* m_status = nullptr;
    CTabLayoutUI* m_tabs = nullptr;
    int m_ticks = 0;
};

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    // Exits with 2 when no skin package is named, and with 3 below when it cannot be read.
    if (argc < 2) return 2;
    std::wstring layout = argc > 2 ? argv[2] : L"demo.xml";
    if (argc > 3) g_log = _wfopen(argv[3], L"w, ccs=UTF-8");

    // Must come before Create, because RegisterWindowClass and Create take the instance from
    // CPaintManagerUI::GetInstance.
    CPaintManagerUI::SetInstance(instance);
    std::vector<uint8_t> zip;
    if (!ReadWholeFile(argv[1], zip)) return 3;
    CPaintManagerUI::SetResourceZip(std::move(zip));

    // Heap-allocated because the frame deletes itself in OnFinalMessage.
    auto* frame = new DemoFrame(layout);
    HWND hwnd = frame->Create(nullptr, L"UiLib demo", WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX, 0, 100, 100, 600, 400);
    // GetLastError is logged whether or not creation failed.
    Log(L"created %ls %ls", hwnd ? L"yes" : L"no", std::to_wstring(::GetLastError()));
    frame->CenterWindow();
    frame->ShowWindow(true);

    MSG msg;
    // The loop ends on WM_QUIT (0) and also on an error (-1).
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A message consumed by the paint managers skips translation and dispatch.
        if (CPaintManagerUI::PreTranslateAll(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    CPaintManagerUI::Shutdown();
    if (g_log) std::fclose(g_log);
    ::LocalFree(argv);
    return 0;
}
