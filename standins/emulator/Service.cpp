// One minimal Windows service, built as each of the emulator's service
// programs. The service manager names the service; settings for tests come
// from HD-Services.ini beside the executable, read when a stop is asked for:
//   [<service name>]
//   StopSeconds=2   stay in STOP_PENDING this long before STOPPED
//   NeverStop=1     stay in STOP_PENDING while this setting is there
#include "EmuCommon.h"
#include "EmulatorNames.h"

#include <cstdio>

namespace {

struct ServiceState {
    std::wstring name;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    SERVICE_STATUS status = {};
    CRITICAL_SECTION lock;
    HANDLE stopAsked = nullptr;
};

ServiceState g_state;

std::wstring SettingsFile() { return standin::ModuleFolder() + L"\\HD-Services.ini"; }

void ServiceLog(const std::wstring& line) {
    standin::AppendLine(emu::DataRoot() + standin::kLogsFolder + L"services.txt", standin::Narrow(g_state.name + L"\t" + line));
}

void Report(DWORD state, DWORD waitHintMs = 0) {
    EnterCriticalSection(&g_state.lock);
    SERVICE_STATUS& s = g_state.status;
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    s.dwWin32ExitCode = NO_ERROR;
    s.dwWaitHint = waitHintMs;
    // Pending states count their progress; settled ones reset it.
    s.dwCheckPoint = (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) ? s.dwCheckPoint + 1 : 0;
    SetServiceStatus(g_state.statusHandle, &s);
    LeaveCriticalSection(&g_state.lock);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING, 2000);
        SetEvent(g_state.stopAsked);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
    g_state.name = argc > 0 && argv[0] ? argv[0] : L"";
    g_state.statusHandle = RegisterServiceCtrlHandlerExW(g_state.name.c_str(), Control, nullptr);
    if (!g_state.statusHandle) return;
    Report(SERVICE_START_PENDING, 3000);
    // Logged first: whoever sees the service running may read the log at once.
    ServiceLog(L"running\t" + std::wstring(GetCommandLineW()));
    Report(SERVICE_RUNNING);

    WaitForSingleObject(g_state.stopAsked, INFINITE);
    std::wstring settings = SettingsFile();
    if (emu::SettingFlag(settings, g_state.name.c_str(), L"NeverStop")) {
        // Checked again and again, so a test can let it go in the end.
        ServiceLog(L"stop asked; not stopping while NeverStop is set");
        while (emu::SettingFlag(settings, g_state.name.c_str(), L"NeverStop")) {
            Report(SERVICE_STOP_PENDING, 2000);
            Sleep(500);
        }
    }
    double seconds = emu::SettingSeconds(settings, g_state.name.c_str(), L"StopSeconds");
    ServiceLog(L"stop asked; stopping in " + std::to_wstring(seconds) + L" s");
    ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (GetTickCount64() < until) {
        Report(SERVICE_STOP_PENDING, 2000);
        ULONGLONG left = until - GetTickCount64();
        Sleep(left < 250 ? static_cast<DWORD>(left) : 250);
    }
    ServiceLog(L"stopped");
    Report(SERVICE_STOPPED);
}

}  // namespace

int wmain() {
    InitializeCriticalSection(&g_state.lock);
    g_state.stopAsked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The name is ignored for an own-process service; the manager passes the real one to ServiceMain.
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L""), ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        DWORD err = GetLastError();
        if (err == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            std::fputs("This program is a Windows service; the service manager starts it.\n", stderr);
        else
            std::fprintf(stderr, "service dispatcher failed: %lu\n", err);
        return 1;
    }
    return 0;
}
