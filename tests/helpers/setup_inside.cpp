// Loaded into the running setup by setup_inside.exe, for what Wine cannot do
// from outside:
// - high contrast: the setup's own calls of SystemParametersInfoW report the
//   mode on while the named event is set; everything else goes to the system;
// - a move to a monitor of another scale: MoveToDpi, run as a thread of the
//   setup, sends its window WM_DPICHANGED with the rectangle Windows suggests
//   (same top-left corner, the size scaled), which no other process can send.
#include <windows.h>

namespace {

HANDLE g_highContrast = nullptr;
decltype(&SystemParametersInfoW) g_real = nullptr;
UINT g_dpi = 0;  // the window's, as this module last set it

BOOL WINAPI Fake(UINT action, UINT param, void* data, UINT winIni) {
    if (action != SPI_GETHIGHCONTRAST || !data) return g_real(action, param, data, winIni);
    auto* hc = static_cast<HIGHCONTRASTW*>(data);
    hc->dwFlags = HCF_AVAILABLE | (WaitForSingleObject(g_highContrast, 0) == WAIT_OBJECT_0 ? HCF_HIGHCONTRASTON : 0);
    hc->lpszDefaultScheme = nullptr;
    return TRUE;
}

// The entry of SystemParametersInfoW in the program's import table.
void** ImportSlot(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), "user32.dll") != 0) continue;
        for (auto* slot = reinterpret_cast<void**>(base + d->FirstThunk); *slot; ++slot)
            if (*slot == reinterpret_cast<void*>(g_real)) return slot;
    }
    return nullptr;
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI MoveToDpi(void* dpiValue) {
    const UINT dpi = static_cast<UINT>(reinterpret_cast<UINT_PTR>(dpiValue));
    HWND window = nullptr;
    DWORD pid = 0;
    while ((window = FindWindowExW(nullptr, window, L"SetupMainFrame", nullptr)) != nullptr) {
        GetWindowThreadProcessId(window, &pid);
        if (pid == GetCurrentProcessId()) break;
    }
    if (!window || dpi == 0) return 0;
    if (g_dpi == 0) {
        HDC dc = GetDC(nullptr);
        g_dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(nullptr, dc);
    }
    RECT rc;
    GetWindowRect(window, &rc);
    RECT suggested{rc.left, rc.top, rc.left + MulDiv(rc.right - rc.left, static_cast<int>(dpi), static_cast<int>(g_dpi)),
                   rc.top + MulDiv(rc.bottom - rc.top, static_cast<int>(dpi), static_cast<int>(g_dpi))};
    g_dpi = dpi;
    // From this thread to the window's: the rectangle stays valid in this process.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    g_highContrast = CreateEventW(nullptr, TRUE, FALSE, L"Local\\SetupTestHighContrast");
    g_real = reinterpret_cast<decltype(&SystemParametersInfoW)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoW")));
    void** slot = g_real ? ImportSlot(GetModuleHandleW(nullptr)) : nullptr;
    DWORD old;
    if (!slot || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return FALSE;
    *slot = reinterpret_cast<void*>(&Fake);
    VirtualProtect(slot, sizeof *slot, old, &old);
    return TRUE;
}
