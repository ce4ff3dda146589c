// Asks windows every 20 ms whether they answer, as a user's click or a
// screen reader would: SendMessageTimeout with WM_NULL, timed.
//   window_probe.exe OUT CLASS [CLASS...]
// Runs until OUT.stop exists; then writes one line per class to OUT:
//   CLASS<TAB>samples<TAB>longest ms<TAB>answers over 250 ms
// A window is looked up again when it goes, so one class may be several windows in turn.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Watched {
    std::wstring windowClass;
    HWND hwnd = nullptr;
    unsigned samples = 0, slow = 0;
    double longestMs = 0;
};

double Now(const LARGE_INTEGER& frequency) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fwprintf(stderr, L"usage: window_probe OUT CLASS [CLASS...]\n");
        return 2;
    }
    const std::wstring out = argv[1], stop = out + L".stop";
    std::vector<Watched> watched;
    for (int i = 2; i < argc; ++i) watched.push_back({argv[i]});
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    while (GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES) {
        for (Watched& w : watched) {
            if (!w.hwnd || !IsWindow(w.hwnd)) w.hwnd = FindWindowW(w.windowClass.c_str(), nullptr);
            if (!w.hwnd) continue;
            DWORD_PTR result = 0;
            const double start = Now(frequency);
            if (!SendMessageTimeoutW(w.hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result) && IsWindow(w.hwnd))
                w.longestMs = 30000;
            const double ms = Now(frequency) - start;
            ++w.samples;
            if (ms > w.longestMs) w.longestMs = ms;
            if (ms > 250) ++w.slow;
        }
        Sleep(20);
    }
    FILE* file = _wfopen(out.c_str(), L"w");
    if (!file) return 1;
    for (const Watched& w : watched)
        fprintf(file, "%ls\t%u\t%.1f\t%u\n", w.windowClass.c_str(), w.samples, w.longestMs, w.slow);
    fclose(file);
    return 0;
}
