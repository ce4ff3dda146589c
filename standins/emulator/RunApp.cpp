// The emulator's launcher: starts an installed application, here a plain
// window titled after it. Accepts
//   HD-RunApp.exe -p PKG -a ACT -v Android     (current form)
//   HD-RunApp.exe Android PKG ACT              (older form)
// and records every launch or refusal in the launch record, a launch with the
// process that started it (whose rights the game got).
#include "AppList.h"
#include "EmuCommon.h"
#include "EmulatorNames.h"
#include "GameWindow.h"

#include <tlhelp32.h>

#include <string>
#include <vector>

namespace {

// The process that started this one: its id and file name ("?" when it is gone).
std::wstring Parent() {
    standin::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return L"?";
    PROCESSENTRY32W entry = {sizeof entry};
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    std::wstring image = L"?";
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == parent) image = entry.szExeFile;
    return std::to_wstring(parent) + L" " + image;
}

struct Launch {
    std::wstring form, package, activity;
};

bool ValidName(const std::wstring& s) {
    if (s.empty() || s.size() > 200) return false;
    for (wchar_t c : s)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
              c == L'_' || c == L'$'))
            return false;
    return true;
}

bool ParseLaunch(const std::vector<std::wstring>& args, Launch& out) {
    if (args.size() == 3 && args[0] == L"Android") {
        out = {L"old", args[1], args[2]};
    } else if (args.size() == 6) {
        std::wstring p, a, v;
        for (size_t i = 0; i < args.size(); i += 2) {
            if (args[i] == L"-p" && p.empty()) p = args[i + 1];
            else if (args[i] == L"-a" && a.empty()) a = args[i + 1];
            else if (args[i] == L"-v" && v.empty()) v = args[i + 1];
            else return false;
        }
        if (v != L"Android") return false;
        out = {L"new", p, a};
    } else {
        return false;
    }
    return ValidName(out.package) && ValidName(out.activity);
}

std::wstring Title(const std::wstring& package) {
    std::string list;
    if (standin::ReadWholeFile(emu::DataRoot() + standin::kAppList, list)) {
        std::string name = applist::FindAppName(list, standin::Narrow(package));
        if (!name.empty()) return standin::Widen(name);
    }
    return package;
}

struct WindowText {
    std::wstring line;
};

LRESULT CALLBACK GameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        auto* text = reinterpret_cast<WindowText*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        RECT client, r;
        GetClientRect(hwnd, &client);
        // The dialog font: the system font has no glyphs for most labels.
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        if (text) {
            // Centred both ways: measure the wrapped lines first.
            r = client;
            InflateRect(&r, -12, 0);
            RECT area = r;
            DrawTextW(dc, text->line.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
            OffsetRect(&r, area.left - r.left + ((area.right - area.left) - (r.right - r.left)) / 2,
                       ((client.bottom - client.top) - (r.bottom - r.top)) / 2);
            DrawTextW(dc, text->line.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK);
        }
        SelectObject(dc, oldFont);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The window of an earlier launch of the same package, brought forward.
bool ShowExisting(const std::wstring& cls) {
    for (int i = 0; i < 50; ++i) {  // the other launch may still be creating it
        HWND existing = FindWindowW(cls.c_str(), nullptr);
        if (existing) {
            ShowWindow(existing, SW_RESTORE);
            SetForegroundWindow(existing);
            return true;
        }
        Sleep(100);
    }
    return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
    std::vector<std::wstring> args = standin::CommandArgs(GetCommandLineW());
    Launch launch;
    if (!ParseLaunch(args, launch)) {
        std::wstring joined;
        for (const std::wstring& a : args) joined += (joined.empty() ? L"" : L" ") + a;
        emu::RecordLaunchEvent(L"refused\targs=" + joined);
        return 2;
    }
    emu::RecordLaunchEvent(L"launch\tform=" + launch.form + L"\tpackage=" + launch.package +
                           L"\tactivity=" + launch.activity + L"\tparent=" + Parent());

    std::wstring cls = emu::GameWindowClass(launch.package);
    // One window per package, also when two launches race.
    standin::Handle owner(CreateMutexW(nullptr, TRUE, (L"Local\\EmuGame-" + launch.package).c_str()));
    if (!owner || GetLastError() == ERROR_ALREADY_EXISTS) return ShowExisting(cls) ? 0 : 1;

    WNDCLASSEXW wc = {sizeof wc};
    wc.lpfnWndProc = GameProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassExW(&wc)) return 1;

    std::wstring title = Title(launch.package);
    WindowText text{title + L"\n\n" + launch.package + L"\n" + launch.activity};
    HWND hwnd = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 480, 320, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&text));
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
