/*
 * Finds an installed emulator through its registry values and checks that it is usable. Its
 * program and data folders must both be registered and exist, and the program folder must not lie
 * in a folder marked unfinished. The launcher and every file the setup recorded as unpacked must
 * exist, and a user data folder must be found. DetectEmulator writes the folders into the context
 * as it goes, so on Absent those fields may hold partial values.
 */
#include "emulator/Detect.h"
#include "stage/EmulatorComponent.h"
#include "emulator/TargetFolder.h"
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
    // A value that cannot be read gives an empty result, whatever mustExist says.
    if (!sys::RegistryReadString(HKEY_LOCAL_MACHINE, keyPath, valueName, result)) return {};
    if (mustExist) {
        // Each required name is appended to the value exactly as given, with no separator added.
        if (!sys::PathExists(result)) result.clear();
        else if (!required1.empty() && !sys::PathExists(result + required1)) result.clear();
        else if (!required2.empty() && !sys::PathExists(result + required2)) result.clear();
    }
    return result;
}

// The launcher, and every file the setup unpacked when the emulator came
// from its package (the record in its target folder); empty when none is missing.
std::wstring MissingFile(const std::wstring& playerFolder) {
    const std::wstring launcher = playerFolder + emulator::kRunApp;
    if (!sys::PathExists(launcher)) return launcher;
    UnpackedRecord record;
    std::wstring folder;
    if (!FindUnpackedRecord(playerFolder, record, &folder)) {
        // A record that is present but cannot be read is reported as a missing file, so the
        // emulator is judged Absent.
        if (!folder.empty()) return folder + L"\\" + kUnpackedRecord + L" (unreadable)";
        return {};  // not unpacked by the setup: its launcher is all there is to check
    }
    return MissingRecorded(folder, record);
}

}  // namespace

std::wstring ReadEmulatorRegistryPath(const std::wstring& valueName, bool mustExist,
                                      const std::wstring& requiredFile1,
                                      const std::wstring& requiredFile2) {
    std::wstring r = ReadFromKey(emulator::kRegistryKey, valueName, mustExist, requiredFile1, requiredFile2);
    // The China key is tried whenever the main key yields nothing, including when its value failed
    // the file checks.
    if (r.empty()) r = ReadFromKey(emulator::kRegistryKeyChina, valueName, mustExist, requiredFile1, requiredFile2);
    return r;
}

EmulatorFound DetectEmulator(InstallContext& ctx) {
    using namespace emulator;
    ctx.PlayerDataFolder = ReadEmulatorRegistryPath(kValueDataDir, true, L"", L"");
    ctx.PlayerFolder = ReadEmulatorRegistryPath(kValueInstallDir, true, L"", L"");
    if (ctx.PlayerDataFolder.empty())
        ctx.PlayerDataFolder = ReadEmulatorRegistryPath(kValueUserDataDir, true, kRunApp, L"");
    if (ctx.PlayerFolder.empty() || ctx.PlayerDataFolder.empty()) {
        SetupLog::Write(L"emulator", L"not installed (program folder: " +
                                         (ctx.PlayerFolder.empty() ? L"none" : ctx.PlayerFolder) +
                                         L", data folder: " +
                                         (ctx.PlayerDataFolder.empty() ? L"none" : ctx.PlayerDataFolder) + L")");
        return EmulatorFound::Absent;
    }
    if (InUnfinishedFolder(ctx.PlayerFolder)) {
        SetupLog::Write(L"emulator", L"not installed: " + ctx.PlayerFolder + L" is in a folder marked unfinished");
        return EmulatorFound::Absent;
    }
    const std::wstring missing = MissingFile(ctx.PlayerFolder);
    if (!missing.empty()) {
        SetupLog::Write(L"emulator", L"not installed: " + missing + L" is missing");
        return EmulatorFound::Absent;
    }
    // kUserDataFolder is appended to the registered data folder; if that path is absent, the fixed
    // folder is used as it is.
    ctx.PlayerDataFolder += kUserDataFolder;
    if (!sys::PathExists(ctx.PlayerDataFolder)) {
        SetupLog::Write(L"emulator", L"no " + ctx.PlayerDataFolder + L"; trying " + kFixedUserDataFolder);
        ctx.PlayerDataFolder = kFixedUserDataFolder;
        if (!sys::PathExists(ctx.PlayerDataFolder)) {
            SetupLog::Write(L"emulator", L"no user data folder");
            return EmulatorFound::Absent;
        }
    }
    std::wstring version = ReadEmulatorRegistryPath(kValueVersion, false, L"", L"");
    SetupLog::Write(L"emulator", L"found in " + ctx.PlayerFolder + L", data " + ctx.PlayerDataFolder +
                                     L", version " + (version.empty() ? L"(none)" : version));
    // With no version value, the emulator is not compared and counts as Present.
    if (!version.empty() && IsVersionOlder(kRequiredVersion, version)) return EmulatorFound::Outdated;
    return EmulatorFound::Present;
}
