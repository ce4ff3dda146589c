// Drives setup_inside.dll (beside this program) inside the running setup:
//   setup_inside.exe contrast on|off   high contrast as Windows would switch it:
//                                      the mode, then WM_SETTINGCHANGE; prints
//                                      the system colours to draw with
//   setup_inside.exe dpi N             the window moved to a monitor of N DPI
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

int Fail(const char* what) {
    std::printf("{\"error\": \"%s\", \"code\": %lu}\n", what, GetLastError());
    return 1;
}

// Runs routine(argument) as a thread of the process and returns its exit code.
DWORD RunRemote(HANDLE process, void* routine, void* argument) {
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(routine),
                                       argument, 0, nullptr);
    DWORD code = 0;
    if (thread) {
        WaitForSingleObject(thread, 10000);
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
    }
    return code;
}

// Loads the DLL into the process (again is harmless); its base there, or null.
HMODULE Load(HANDLE process, const wchar_t* dll) {
    const SIZE_T bytes = (wcslen(dll) + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(process, remote, dll, bytes, nullptr)) return nullptr;
    void* load = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW"));
    return reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(RunRemote(process, load, remote)));
}

void PrintColour(const char* name, int index, bool last = false) {
    const COLORREF c = GetSysColor(index);
    std::printf("\"%s\": [%d, %d, %d]%s", name, GetRValue(c), GetGValue(c), GetBValue(c), last ? "" : ", ");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool contrast = argc == 3 && wcscmp(argv[1], L"contrast") == 0;
    const bool dpi = argc == 3 && wcscmp(argv[1], L"dpi") == 0;
    if (!contrast && !dpi) return Fail("usage: contrast on|off, dpi N");
    HWND window = FindWindowW(L"SetupMainFrame", nullptr);
    if (!window) return Fail("no setup window");
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (!process) return Fail("cannot open the setup");
    wchar_t dll[MAX_PATH];
    GetModuleFileNameW(nullptr, dll, MAX_PATH);
    wcscpy(wcsrchr(dll, L'\\') + 1, L"setup_inside.dll");
    HANDLE on = CreateEventW(nullptr, TRUE, FALSE, L"Local\\SetupTestHighContrast");
    if (contrast && wcscmp(argv[2], L"on") == 0) SetEvent(on);
    else if (contrast) ResetEvent(on);
    HMODULE remote = Load(process, dll);
    if (!remote) return Fail("setup_inside.dll not loaded");

    if (dpi) {
        // The routine's place in the setup: its offset here, from the DLL's base there.
        HMODULE local = LoadLibraryExW(dll, nullptr, DONT_RESOLVE_DLL_REFERENCES);  // no DllMain here
        auto* routine = reinterpret_cast<BYTE*>(GetProcAddress(local, "MoveToDpi@4"));
        if (!routine) routine = reinterpret_cast<BYTE*>(GetProcAddress(local, "MoveToDpi"));
        if (!routine) return Fail("no MoveToDpi");
        void* there = reinterpret_cast<BYTE*>(remote) + (routine - reinterpret_cast<BYTE*>(local));
        const UINT_PTR value = static_cast<UINT_PTR>(wcstoul(argv[2], nullptr, 10));
        if (!RunRemote(process, there, reinterpret_cast<void*>(value))) return Fail("no window moved");
        std::printf("{\"dpi\": %u}\n", static_cast<unsigned>(value));
        return 0;
    }
    DWORD_PTR answer;
    SendMessageTimeoutW(window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, reinterpret_cast<LPARAM>(L"Accessibility"),
                        SMTO_ABORTIFHUNG, 10000, &answer);
    std::printf("{");
    PrintColour("window", COLOR_WINDOW);
    PrintColour("windowtext", COLOR_WINDOWTEXT);
    PrintColour("btnface", COLOR_BTNFACE);
    PrintColour("btntext", COLOR_BTNTEXT);
    PrintColour("highlight", COLOR_HIGHLIGHT, true);
    std::printf("}\n");
    CloseHandle(on);
    return 0;
}
