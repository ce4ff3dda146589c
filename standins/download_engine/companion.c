/* The placeholder modules that travel with the download engine in its package.
   Nothing loads them on purpose; one that is found on PATH anyway must still
   be a loadable DLL, so this is the smallest one: an entry point, no imports,
   no runtime. */
#include <windows.h>

BOOL WINAPI CompanionEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
