/*
 * Looks up the WOW64 calls in kernel32 at run time, so the program still loads where they are
 * absent. It uses them to tell whether the process runs under WOW64 and to switch file-system
 * redirection off for one scope.
 */
#include "sys/Wow64.h"

#include <windows.h>

namespace sys {

namespace {

template <typename F>
F Kernel32(const char* name) {
    // Null when kernel32 doesn't export the name; every caller checks before calling.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace

bool IsWow64() {
    using Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
    Fn isWow64Process = Kernel32<Fn>("IsWow64Process");
    BOOL wow64 = FALSE;
    // False when the function is absent, when the call fails, or when it reports no WOW64.
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

FsRedirectionOff::FsRedirectionOff() {
    using Fn = BOOL(WINAPI*)(PVOID*);
    // active_ is set only on success, so the destructor reverts only what was switched off, using
    // the value saved in old_.
    if (Fn disable = Kernel32<Fn>("Wow64DisableWow64FsRedirection")) active_ = disable(&old_) != FALSE;
}

FsRedirectionOff::~FsRedirectionOff() {
    using Fn = BOOL(WINAPI*)(PVOID);
    if (!active_) return;
    if (Fn revert = Kernel32<Fn>("Wow64RevertWow64FsRedirection")) revert(old_);
}

}  // namespace sys
