#include "log/SetupLog.h"
#include "net/AppInfo.h"
#include "shell/AppId.h"
#include "shell/Handover.h"
#include "shell/MainFrame.h"
#include "shell/OneRun.h"
#include "shell/Switches.h"
#include "sys/Files.h"
#include "sys/Libraries.h"
#include "sys/Paths.h"
#include "sys/Thread.h"

#include <objbase.h>
#include <ole2.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <new>
#include <vector>

namespace {

// How long the end of the run waits for workers still busy.
constexpr unsigned long kWorkerEndBoundMs = 500;

int ArgumentCount() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv) LocalFree(argv);
    return argc;
}

// The id as the window will take it, for the log's name and the one-run record.
std::wstring RunAppId(std::wstring* dropped) {
    std::wstring id = AppIdFromModulePath(sys::ModulePath(), dropped);
    return id.empty() ? kDefaultAppId : id;
}

std::wstring FullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::vector<wchar_t> full(size + 1);
    size = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    return size == 0 || size >= full.size() ? path : std::wstring(full.data(), size);
}

// /LOG's file, its folders created. False when it cannot be written; error
// receives the reason.
bool OpenOwnLog(const std::wstring& given, std::wstring& error) {
    const std::wstring path = FullPath(given);
    const size_t sep = path.find_last_of(L"\\/");
    if (sep != std::wstring::npos && sep > 2) sys::CreateFolderTree(path.substr(0, sep));
    if (SetupLog::Open(path)) return true;
    error = L"/LOG 的文件无法写入 (错误 " + std::to_wstring(GetLastError()) + L"): " + path;
    return false;
}

void LogStart(const std::wstring& dropped, const std::wstring& id, bool pinned) {
    SetupLog::Write(L"start", std::wstring(L"command line: ") + GetCommandLineW());
    SetupLog::Write(L"start", L"process " + std::to_wstring(GetCurrentProcessId()));
    SetupLog::Write(L"start", pinned ? L"libraries load from the system folder only"
                                     : L"the system cannot narrow the library search; the current folder is out of it");
    if (!dropped.empty())
        SetupLog::Write(L"start", L"renamed copy: \"" + dropped + L"\" after the id dropped, id " + id);
}

// Bad switches end the run before anything else happens; the box says which.
int RefuseSwitches(const Switches& switches, const std::wstring& error) {
    SetupLog::Write(L"start", L"bad switches: " + error);
    if (!switches.unattended)
        MessageBoxW(nullptr, (error + L"\n\n" + SwitchHelpText()).c_str(), L"参数错误", MB_ICONWARNING);
    return kExitBadSwitches;
}

// The exit-time offers: nothing is offered by this build.
void RunExitOffers() {}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR tailText, int) {
    // Before anything else is loaded: nothing from this folder, the current
    // one or PATH ever runs in this (elevated) process.
    const bool pinned = sys::PinLibrarySearch();
    const std::wstring tail = tailText ? tailText : L"";
    std::wstring dropped;
    const std::wstring id = RunAppId(&dropped);
    const std::wstring tempLog = sys::TempFolder() + L"setup_" + id + L".log";

    Switches switches;
    if (IsSwitchTail(tail)) {
        switches = ParseSwitches(tail);
        if (switches.help && switches.error.empty()) {
            MessageBoxW(nullptr, SwitchHelpText().c_str(), L"安装参数", MB_ICONINFORMATION);
            return kExitInstalled;
        }
    } else {
        HandoverRequest handover = ParseHandover(ArgumentCount(), tail);
        if (handover.form != HandoverForm::None) {
            SetupLog::Open(tempLog);
            LogStart(dropped, id, pinned);
            RunHandover(handover);  // returns only for the form that goes on to a normal start
        }
    }
    if (!switches.error.empty()) {
        std::wstring logError;
        if (switches.logPath.empty() || !OpenOwnLog(switches.logPath, logError)) SetupLog::Open(tempLog);
        LogStart(dropped, id, pinned);
        return RefuseSwitches(switches, switches.error);
    }

    // Another copy for this id: its window comes forward, and this one leaves
    // everything (the log included) to it.
    if (ClaimRun(id) != RunClaim::First) return kExitAlreadyRunning;

    std::wstring logError;
    if (!switches.logPath.empty() && !OpenOwnLog(switches.logPath, logError)) {
        SetupLog::Open(tempLog);
        LogStart(dropped, id, pinned);
        return RefuseSwitches(switches, logError);
    }
    if (switches.logPath.empty()) SetupLog::Open(tempLog);
    LogStart(dropped, id, pinned);

    UiLib::CPaintManagerUI::SetInstance(instance);
    HMODULE richEdit = sys::LoadSystemLibrary(L"Riched20.dll");
    CoInitialize(nullptr);
    OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
    // The module object of a COM server has nothing to hold here: no object
    // map, no type library.
    if (FAILED(CoInitialize(nullptr))) {
        SetupLog::Write(L"start", L"COM could not be initialised; ending");
        return kExitFailed;
    }

    RunResult result;
    MainFrame* frame = new (std::nothrow) MainFrame(switches.unattended, result);
    if (frame == nullptr) return kExitFailed;
    frame->Create(nullptr, L"Palmbay", kMainWindowStyle, kMainWindowExStyle, 600, 400, CW_USEDEFAULT, CW_USEDEFAULT);
    if (switches.unattended) {
        // The window exists for the stages' messages only: it is never shown.
        SetupLog::Write(L"window", L"unattended: not shown");
        frame->StartUnattended();
    } else {
        frame->CenterWindow();
        ::ShowWindow(frame->GetHWND(), SW_SHOW);
        SetupLog::Write(L"window", L"shown");
    }
    PublishRunWindow(frame->GetHWND());

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!UiLib::CPaintManagerUI::PreTranslateAll(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // Workers still busy get a moment to reach a point where they stop
    // cleanly; the process's end cuts off the rest.
    const int stillRunning = sys::WaitForWorkers(kWorkerEndBoundMs);
    if (stillRunning > 0) SetupLog::Write(L"exit", std::to_wstring(stillRunning) + L" worker(s) still running");

    UiLib::CPaintManagerUI::Shutdown();
    OleUninitialize();
    CoUninitialize();
    Gdiplus::GdiplusShutdown(gdiplusToken);
    if (richEdit) FreeLibrary(richEdit);

    const int exitCode = ExitCodeOf(result);
    if (result.end == RunState::Failed) SetupLog::Write(L"exit", std::wstring(L"failed: ") + OutcomeName(result.ending));
    SetupLog::Write(L"exit", std::wstring(L"InstallCancelled=") + (InstallCancelled ? L"1" : L"0") + L" exit code " +
                                 std::to_wstring(exitCode));
    if (InstallCancelled == 0) atexit(RunExitOffers);
    return exitCode;
}
