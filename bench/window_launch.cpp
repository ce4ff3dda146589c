// Starts a program and times it until it shows a window:
//   window_launch TITLE PROGRAM
// Prints "ok <ms>" once a visible top-level window of the started process
// carries TITLE, or "timeout <ms>" after a minute. The program keeps running;
// the caller ends it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {
struct Search {
    DWORD process;
    const wchar_t* title;
    bool found;
};

BOOL CALLBACK Look(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process || !IsWindowVisible(window)) return TRUE;
    wchar_t title[256];
    GetWindowTextW(window, title, ARRAYSIZE(title));
    search->found = std::wcscmp(title, search->title) == 0;
    return !search->found;
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_launch TITLE PROGRAM\n");
        return 2;
    }
    std::wstring commandLine = L"\"" + std::wstring(argv[2]) + L"\"";
    std::wstring folder = argv[2];
    folder.erase(folder.find_last_of(L"\\/") + 1);
    // Started as from a shortcut: no standard handles of ours, which would keep
    // the caller's pipe open while the program runs.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION started = {};
    LARGE_INTEGER begin, now;
    QueryPerformanceCounter(&begin);
    if (!CreateProcessW(argv[2], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        std::fprintf(stderr, "window_launch: cannot start the program (%lu)\n", GetLastError());
        return 2;
    }
    CloseHandle(started.hThread);
    for (;;) {
        Search search{started.dwProcessId, argv[1], false};
        EnumWindows(Look, reinterpret_cast<LPARAM>(&search));
        QueryPerformanceCounter(&now);
        const double ms = Milliseconds(begin, now);
        if (search.found || ms > 60000 || WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
            std::printf("%s %.0f\n", search.found ? "ok" : "timeout", ms);
            break;
        }
        Sleep(2);
    }
    CloseHandle(started.hProcess);
    return 0;
}
