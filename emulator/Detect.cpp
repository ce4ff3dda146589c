#include "emulator/Detect.h"
#include "apk/AppList.h"
#include "emulator/Version.h"
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Registry.h"

#include <windows.h>

namespace {

bool Exists(const std::wstring& path) { return sys::PathExists(path); }

std::wstring ReadFromKey(const wchar_t* keyPath, const std::wstring& valueName, bool mustExist,
                         const std::wstring& required1, const std::wstring& required2) {
    std::wstring result;
    if (!sys::RegistryReadString(HKEY_LOCAL_MACHINE, keyPath, valueName, result)) return {};
    if (mustExist && !result.empty()) {
        if (!Exists(result)) result.clear();
        else if (!required1.empty() && !Exists(result + required1)) result.clear();
        else if (!required2.empty() && !Exists(result + required2)) result.clear();
    }
    return result;
}

}  // namespace

std::wstring ReadEmulatorRegistryPath(const std::wstring& valueName, bool mustExist,
                                      const std::wstring& requiredFile1,
                                      const std::wstring& requiredFile2) {
    std::wstring r = ReadFromKey(L"Software\\BlueStacks", valueName, mustExist, requiredFile1, requiredFile2);
    if (r.empty())
        r = ReadFromKey(L"Software\\BlueStacks_china_gmgr", valueName, mustExist, requiredFile1, requiredFile2);
    return r;
}

bool DetectEmulator(StageHost& host) {
    InstallContext& ctx = host.Context();
    ctx.PlayerDataFolder = ReadEmulatorRegistryPath(L"DataDir", true, L"", L"");
    ctx.PlayerFolder = ReadEmulatorRegistryPath(L"InstallDir", true, L"", L"");
    if (ctx.PlayerDataFolder.empty())
        ctx.PlayerDataFolder = ReadEmulatorRegistryPath(L"UserDataDir", true, L"HD-RunApp.exe", L"");
    if (ctx.PlayerFolder.empty() || ctx.PlayerDataFolder.empty()) {
        SetupLog::Write(L"emulator", L"not installed");
        return false;
    }
    ctx.PlayerDataFolder += L"UserData\\";
    if (!Exists(ctx.PlayerDataFolder)) {
        ctx.PlayerDataFolder = L"C:\\ProgramData\\BlueStacks\\UserData\\";
        if (!Exists(ctx.PlayerDataFolder)) {
            SetupLog::Write(L"emulator", L"no user data folder");
            return false;
        }
    }
    std::wstring version = ReadEmulatorRegistryPath(L"Version", false, L"", L"");
    SetupLog::Write(L"emulator", L"found in " + ctx.PlayerFolder + L", data " + ctx.PlayerDataFolder +
                                     L", version " + (version.empty() ? L"(none)" : version));
    if (!version.empty() && IsVersionOlder(kRequiredEmulatorVersion, version)) {
        if (host.ShowBox(L"你的安卓模拟器版本较低，是否选择升级?", L"系统", 0x1034) == IDYES) return false;
    }
    AppListPaths.appsJsonPath = ctx.PlayerDataFolder + L"Gadget\\apps.json";
    return true;
}
