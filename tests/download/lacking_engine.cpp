// A library that looks like the download engine but lacks most of its entry
// points: binding it must fail and free it again.
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall init(int) { return 0; }
extern "C" __declspec(dllexport) int __stdcall parse_url(const char*, int, void*) { return 0; }
