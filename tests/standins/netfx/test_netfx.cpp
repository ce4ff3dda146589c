// The .NET installer packages' program, started as the setup starts it:
// hidden, without arguments, waited for; then the registry is checked.
#include "TestSupport.h"

using namespace standin_test;

namespace {

// The v4 setup key; KeyIn and DeleteKey work on it per registry view, since where it lands depends
// on the view flag.
const wchar_t kKey[] = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4";

bool KeyIn(REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Starts the package's installer hidden, with its quoted path as the whole command line, and waits
// up to 30 s. Returns 0xFFFFFFFF if it could not start, STILL_ACTIVE if it is still running after
// the wait, otherwise its exit code.
DWORD RunInstaller(const wchar_t* package) {
    std::wstring exe = Env(L"NETFX_DIR") + L"\\" + package + L"\\NetFx20SP2_x86.exe";
    STARTUPINFOW si = {sizeof si};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

void DeleteKey() {
    // Clears the key from both views; errors are ignored, so a key already missing is fine.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKey, view, 0);
}

TEST(NetFxInstaller, CancelledOneInstallsNothingAndSaysSo) {
    DeleteKey();
    ASSERT_FALSE(KeyIn(KEY_WOW64_32KEY));
    // 1602 is the Windows Installer code for an install cancelled by the user.
    EXPECT_EQ(RunInstaller(L"net_cancel"), 1602u);
    EXPECT_FALSE(KeyIn(KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyIn(KEY_WOW64_64KEY));
}

TEST(NetFxInstaller, RegistersTheV4RuntimeInThe32BitView) {
    DeleteKey();
    ASSERT_FALSE(KeyIn(KEY_WOW64_32KEY));
    EXPECT_EQ(RunInstaller(L"net"), 0u);
    // Where the setup, a 32-bit program without a view flag, looks.
    EXPECT_TRUE(KeyIn(0));
    EXPECT_TRUE(KeyIn(KEY_WOW64_32KEY));
    // The 32- and 64-bit views are separate only under WOW64, so the check applies there.
    if (IsWow64()) {
        EXPECT_FALSE(KeyIn(KEY_WOW64_64KEY)) << "written to the 64-bit view";
    }
    DWORD install = 0, bytes = sizeof install;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"Install", RRF_RT_REG_DWORD, nullptr, &install, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(install, 1u);
    DeleteKey();
}

}  // namespace
