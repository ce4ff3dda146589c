// SHA-256 of a file through the setup's own path (sys::Sha256OfFile),
// timed inside the process so that Wine's start is not counted.
//   bench_sha256.exe FILE ROUNDS  ->  "<best seconds> <hex digest>"
#include "sys/Crypto.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fwprintf(stderr, L"usage: bench_sha256 FILE ROUNDS\n");
        return 2;
    }
    const int rounds = _wtoi(argv[2]);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double best = 1e30;
    sys::Sha256Digest digest{};
    for (int i = 0; i < rounds; ++i) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        unsigned long error = 0;
        if (!sys::Sha256OfFile(argv[1], &digest, &error)) {
            fwprintf(stderr, L"bench_sha256: cannot hash %ls (error %lu)\n", argv[1], error);
            return 1;
        }
        QueryPerformanceCounter(&t1);
        const double seconds = double(t1.QuadPart - t0.QuadPart) / double(frequency.QuadPart);
        if (seconds < best) best = seconds;
    }
    wprintf(L"%.4f ", best);
    for (uint8_t b : digest) wprintf(L"%02x", b);
    wprintf(L"\n");
    return 0;
}
