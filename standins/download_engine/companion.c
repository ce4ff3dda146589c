/* The modules that travel with the download engine in its package. The engine
   imports dl_peer_id.dll (its peer id's seed), so it loads only with its own
   companions beside it; the other four names are placeholders. One tiny
   module serves all five: an entry point, one export, no imports, no runtime. */
#include <windows.h>

__declspec(dllexport) const char* peer_id_seed(void) { return "xlsdk"; }

BOOL WINAPI CompanionEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
