// Ends what the emulator runs: closes every game window and asks the Android
// service to stop (without waiting for it). Records that it ran.
#include "EmuCommon.h"
#include "GameWindow.h"

#include <string>
#include <vector>

namespace {

// A class name that matches kGameClassPrefix marks a game window made by the launcher. The class
// name is cut to fit the 256-character buffer.
BOOL CALLBACK CollectGame(HWND hwnd, LPARAM param) {
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 256);
    if (wcsncmp(cls, emu::kGameClassPrefix, wcslen(emu::kGameClassPrefix)) == 0)
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> GameWindows() {
    std::vector<HWND> found;
    EnumWindows(CollectGame, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Asks the service to stop and does not wait for it. If the manager or the service cannot be
// opened, nothing is done and nothing is reported.
void StopAndroidService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return;
    SC_HANDLE service = OpenServiceW(manager, L"BstHdAndroidSvc", SERVICE_STOP);
    if (service) {
        SERVICE_STATUS status;
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    std::vector<HWND> games = GameWindows();
    for (HWND hwnd : games) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    // Waits at most 50 x 100 ms, which is 5 seconds, for the game windows to go.
    for (int i = 0; i < 50 && !GameWindows().empty(); ++i) Sleep(100);
    // The number closed is the count found at the start minus the count still there. The program
    // exits with 1 when any window is left.
    size_t left = GameWindows().size();
    StopAndroidService();
    emu::RecordLaunchEvent(L"quit\tclosed=" + std::to_wstring(games.size() - left) +
                           L"\tleft=" + std::to_wstring(left));
    return left == 0 ? 0 : 1;
}
