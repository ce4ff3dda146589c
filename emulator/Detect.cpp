#include "emulator/Detect.h"
#include "stage/EmulatorComponent.h"
#include "emulator/EmulatorInstall.h"
#include "emulator/Version.h"
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Registry.h"

#include <windows.h>

namespace {

// One key's value; with mustExist, emptied unless it and the value followed
// by each required file name exist on disk.
std::wstring ReadFromKey(const wchar_t* keyPath, const std::wstring& valueName, bool mustExist,
                         const std::wstring& required1, const std::wstring& required2) {
    std::wstring result;
    if (!sys::RegistryReadString(HKEY_LOCAL_MACHINE, keyPath, valueName, result)) return {};
    if (mustExist) {
        if (!sys::PathExists(result)) result.clear();
        else if (!required1.empty() && !sys::PathExists(result + required1)) result.clear();
        else if (!required2.empty() && !sys::PathExists(result + required2)) result.clear();
    }
    return result;
}

}  // namespace

std::wstring ReadEmulatorRegistryPath(const std::wstring& valueName, bool mustExist,
                                      const std::wstring& requiredFile1,
                                      const std::wstring& requiredFile2) {
    std::wstring r = ReadFromKey(emulator::kRegistryKey, valueName, mustExist, requiredFile1, requiredFile2);
    if (r.empty()) r = ReadFromKey(emulator::kRegistryKeyChina, valueName, mustExist, requiredFile1, requiredFile2);
    return r;
}

bool DetectEmulator(StageHost& host) {
    using namespace emulator;
    InstallContext& ctx = host.Context();
    ctx.PlayerDataFolder = ReadEmulatorRegistryPath(kValueDataDir, true, L"", L"");
    ctx.PlayerFolder = ReadEmulatorRegistryPath(kValueInstallDir, true, L"", L"");
    if (ctx.PlayerDataFolder.empty())
        ctx.PlayerDataFolder = ReadEmulatorRegistryPath(kValueUserDataDir, true, kRunApp, L"");
    if (ctx.PlayerFolder.empty() || ctx.PlayerDataFolder.empty()) {
        SetupLog::Write(L"emulator", L"not installed (program folder: " +
                                         (ctx.PlayerFolder.empty() ? L"none" : ctx.PlayerFolder) +
                                         L", data folder: " +
                                         (ctx.PlayerDataFolder.empty() ? L"none" : ctx.PlayerDataFolder) + L")");
        return false;
    }
    if (InUnfinishedFolder(ctx.PlayerFolder)) {
        SetupLog::Write(L"emulator", L"not installed: " + ctx.PlayerFolder + L" is in a folder marked unfinished");
        return false;
    }
    ctx.PlayerDataFolder += kUserDataFolder;
    if (!sys::PathExists(ctx.PlayerDataFolder)) {
        SetupLog::Write(L"emulator", L"no " + ctx.PlayerDataFolder + L"; trying " + kFixedUserDataFolder);
        ctx.PlayerDataFolder = kFixedUserDataFolder;
        if (!sys::PathExists(ctx.PlayerDataFolder)) {
            SetupLog::Write(L"emulator", L"no user data folder");
            return false;
        }
    }
    std::wstring version = ReadEmulatorRegistryPath(kValueVersion, false, L"", L"");
    SetupLog::Write(L"emulator", L"found in " + ctx.PlayerFolder + L", data " + ctx.PlayerDataFolder +
                                     L", version " + (version.empty() ? L"(none)" : version));
    if (!version.empty() && IsVersionOlder(kRequiredVersion, version)) {
        // Warning icon, Yes/No, system-modal.
        const bool upgrade = host.ShowBox(L"你的安卓模拟器版本较低，是否选择升级?", L"系统", 0x1034) == IDYES;
        SetupLog::Write(L"emulator", std::wstring(L"older than ") + kRequiredVersion +
                                         (upgrade ? L"; the user chose to upgrade" : L"; the user keeps it"));
        if (upgrade) return false;
    }
    return true;
}
