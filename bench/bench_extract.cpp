// Times one ExtractArchive call: bench_extract DEST_FOLDER ARCHIVE
// Prints "ok <ms>" or "failed <ms>" on standard output.
#include <windows.h>

#include <cstdio>
#include <string>

#include "archive/ExtractArchive.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_extract DEST_FOLDER ARCHIVE\n");
        return 2;
    }
    LARGE_INTEGER freq, start, stop;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    std::wstring launcher;
    const bool ok = ExtractArchive(argv[1], argv[2], &launcher);
    QueryPerformanceCounter(&stop);
    const double ms = 1000.0 * static_cast<double>(stop.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
    std::printf("%s %.0f\n", ok ? "ok" : "failed", ms);
    return ok ? 0 : 1;
}
