// A .NET Framework installer of our own: after a short pause it registers the
// v4 runtime the way the real one is found (HKLM key, 32-bit view, Install=1)
// and exits 0. Built with NETFX_CANCEL it is the installer whose user
// cancelled: it quits without installing, exit code 1602.
#include <windows.h>

namespace {

#ifdef NETFX_CANCEL
const DWORD kUserCancelled = 1602;  // ERROR_INSTALL_USEREXIT
#else
bool Register() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4", 0, nullptr, 0,
                        KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    DWORD one = 1;
    const wchar_t version[] = L"4.0.30319";
    bool ok = RegSetValueExW(key, L"Install", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) ==
                  ERROR_SUCCESS &&
              RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version) ==
                  ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}
#endif

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    Sleep(1000);  // an installer takes a while; the setup waits for it
#ifdef NETFX_CANCEL
    return static_cast<int>(kUserCancelled);
#else
    return Register() ? 0 : 1603;  // 1603: fatal error during installation
#endif
}
