#include "log/SetupLog.h"
#include "net/AppInfo.h"
#include "shell/AppId.h"
#include "shell/Handover.h"
#include "shell/MainFrame.h"
#include "sys/Paths.h"

#include <objbase.h>
#include <ole2.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <new>

namespace {

int ArgumentCount() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv) LocalFree(argv);
    return argc;
}

void OpenLog() {
    std::wstring id = AppIdFromModulePath(sys::ModulePath());
    if (id.empty()) id = kDefaultAppId;
    SetupLog::Open(sys::TempFolder() + L"setup_" + id + L".log");
    SetupLog::Write(L"start", std::wstring(L"command line: ") + GetCommandLineW());
}

// The exit-time offers: nothing is offered by this build.
void RunExitOffers() {}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR tail, int) {
    OpenLog();
    RunHandover(ParseHandover(ArgumentCount(), tail ? tail : L""));

    UiLib::CPaintManagerUI::SetInstance(instance);
    HMODULE richEdit = LoadLibraryW(L"Riched20.dll");
    CoInitialize(nullptr);
    OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
    // The module object of a COM server has nothing to hold here: no object
    // map, no type library.
    if (FAILED(CoInitialize(nullptr))) {
        SetupLog::Write(L"start", L"COM could not be initialised; ending");
        return 0;
    }

    MainFrame* frame = new (std::nothrow) MainFrame();
    if (frame == nullptr) return 0;
    frame->Create(nullptr, L"Palmbay", kMainWindowStyle, kMainWindowExStyle, 600, 400, CW_USEDEFAULT, CW_USEDEFAULT);
    frame->CenterWindow();
    ::ShowWindow(frame->GetHWND(), SW_SHOW);
    SetupLog::Write(L"window", L"shown");

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!UiLib::CPaintManagerUI::PreTranslateAll(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    UiLib::CPaintManagerUI::Shutdown();
    OleUninitialize();
    CoUninitialize();
    Gdiplus::GdiplusShutdown(gdiplusToken);
    if (richEdit) FreeLibrary(richEdit);

    SetupLog::Write(L"exit", std::wstring(L"InstallCancelled=") + (InstallCancelled ? L"1" : L"0"));
    if (InstallCancelled == 0) atexit(RunExitOffers);
    return 0;
}
