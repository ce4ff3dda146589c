#pragma once
// Everything the setup relies on of the emulator it installs and drives:
// registry values, package files, services, data files, launcher arguments.
// Names here are the emulator's own and must match it exactly. Constants and
// string builders only (no system headers), so every module and the host
// tests may include it.
#include <string>

namespace emulator {

// ---- Registry, under HKEY_LOCAL_MACHINE, read without a view flag.
constexpr const wchar_t* kRegistryKey = L"Software\\BlueStacks";
constexpr const wchar_t* kRegistryKeyChina = L"Software\\BlueStacks_china_gmgr";  // tried second
constexpr const wchar_t* kValueDataDir = L"DataDir";          // data root, ends with a backslash
constexpr const wchar_t* kValueInstallDir = L"InstallDir";    // program folder, ends with a backslash
constexpr const wchar_t* kValueUserDataDir = L"UserDataDir";  // data root when DataDir gives nothing
constexpr const wchar_t* kValueVersion = L"Version";          // dotted
// The oldest version the setup accepts.
constexpr const wchar_t* kRequiredVersion = L"0.10.17.5713";
// Trees replaced by the package's registration.
constexpr const wchar_t* kRegistryTree = L"SOFTWARE\\BlueStacks";
constexpr const wchar_t* kRegistryTreeWow64 = L"SOFTWARE\\Wow6432Node\\BlueStacks";

// ---- Program folder (PlayerFolder ends with a backslash: names are appended as they are).
constexpr const wchar_t* kRunApp = L"HD-RunApp.exe";
constexpr const wchar_t* kApkHandler = L"HD-ApkHandler.exe";
constexpr const wchar_t* kQuit = L"HD-Quit.exe";
constexpr const wchar_t* kInstallTemplate = L"Install.reg";
constexpr const wchar_t* kLogRotatorServiceExe = L"HD-LogRotatorService.exe";
constexpr const wchar_t* kAndroidServiceExe = L"HD-Service.exe";
constexpr const wchar_t* kUpdaterServiceExe = L"HD-UpdaterService.exe";
constexpr const wchar_t* kHypervisorX86 = L"HD-Hypervisor-x86.sys";
constexpr const wchar_t* kHypervisorAmd64 = L"HD-Hypervisor-amd64.sys";
// The data root of a package installation: program folder + "\" + this.
constexpr const wchar_t* kDataRootName = L"BlueStacks";

// ---- User data (PlayerDataFolder, which ends in "UserData\").
constexpr const wchar_t* kUserDataFolder = L"UserData\\";  // appended to the data root
constexpr const wchar_t* kFixedUserDataFolder = L"C:\\ProgramData\\BlueStacks\\UserData\\";
constexpr const wchar_t* kAppsJson = L"Gadget\\apps.json";  // UTF-8 list of installed applications
constexpr const wchar_t* kIconsFolder = L"Library\\Icons\\";
constexpr const wchar_t* kMyAppsFolder = L"Library\\My Apps\\";  // the emulator's own shortcuts

// The text apps.json holds (decoded from UTF-8) for an installed application.
inline std::wstring AppListing(const std::wstring& package, const std::wstring& activity) {
    return L"\"package\": \"" + package + L"\", \"appstore\": \"no\", \"activity\": \"" + activity + L"\"";
}
// The application's icon, relative to PlayerDataFolder.
inline std::wstring AppIconFile(const std::wstring& package, const std::wstring& activity) {
    return std::wstring(kIconsFolder) + package + L"." + activity + L".ico";
}
// Arguments of kRunApp in its current and its old form.
inline std::wstring RunAppArguments(const std::wstring& package, const std::wstring& activity) {
    return L"-p " + package + L" -a " + activity + L" -v Android";
}
inline std::wstring RunAppArgumentsOld(const std::wstring& package, const std::wstring& activity) {
    return L"Android " + package + L" " + activity;
}
// Command line of kApkHandler (it is started with its path as the application name).
inline std::wstring ApkHandlerArguments(const std::wstring& apkPath) { return L" \"" + apkPath + L"\""; }

// ---- Installation from the package.
// Target folders under the chosen drive ("D:"); the second when the first exists.
constexpr const wchar_t* kTargetFolder = L"\\ProgramData\\BSplayer";
constexpr const wchar_t* kTargetFolderAlt = L"\\ProgramData\\MyGame\\BSplayer";

// Registry template placeholders (8-bit) and the fixed values that replace the last three.
constexpr const char* kPlaceholderGuid = "%BSGUID%";
constexpr const char* kPlaceholderRoot = "%BSROOTPATH%";
constexpr const char* kPlaceholderDataRoot = "%BSDATAROOTPATH%";
constexpr const char* kPlaceholderWidth = "%BSWIDTH%";
constexpr const char* kPlaceholderHeight = "%BSHEIGHT%";
constexpr const char* kPlaceholderMemory = "%BSMEMORY%";
constexpr const char* kWidthValue = "00000500";           // 1280
constexpr const char* kHeightValue = "000002D0";          // 720
constexpr const char* kMemoryValue64 = "dword:00000740";  // 1856 MB on 64-bit Windows
constexpr const char* kMemoryValue32 = "dword:00000332";  // 818 MB otherwise
// Used when no GUID can be generated.
constexpr const wchar_t* kFallbackGuid = L"fcbc0e1a-79a8-4c05-8996-c774a0df311e";
// The filled-in template: "Install.reg" -> "Install_NEW.reg" beside it.
constexpr const wchar_t* kFilledTemplateMark = L"_NEW";

// ---- Services, in the order they are removed and created.
constexpr const wchar_t* kServiceNames[] = {L"BstHdLogRotatorSvc", L"BstHdAndroidSvc", L"BstHdUpdaterSvc",
                                            L"BstHdDrv"};

// The "sc create" command lines, word for word: text before the program
// folder (no trailing backslash), the folder, text after it.
struct ServiceCommand {
    const wchar_t* before;
    const wchar_t* after;
};
constexpr ServiceCommand kServiceCommands[] = {
    {L"sc create BstHdLogRotatorSvc binpath= \"",
     L"\\HD-LogRotatorService.exe\" displayname= \"BlueStacks LogRotator Service\""},
    {L"sc create BstHdAndroidSvc binpath= \"\"",
     L"\\HD-Service.exe\" BstHdAndroidSvc Android\" displayname= \"BlueStacks Android Service\" depend= BstHdDrv"},
    {L"sc create BstHdUpdaterSvc binpath= \"",
     L"\\HD-UpdaterService.exe\" displayname= \"BlueStacks Updater Service\""},
};
constexpr ServiceCommand kHypervisorCommand64 = {
    L"sc create BstHdDrv binpath= \"", L"\\HD-Hypervisor-amd64.sys\" displayname= \"BlueStacks Hypervisor\" type= kernel"};
constexpr ServiceCommand kHypervisorCommand32 = {
    L"sc create BstHdDrv binpath= \"", L"\\HD-Hypervisor-x86.sys\" displayname= \"BlueStacks Hypervisor\" type= kernel"};

}  // namespace emulator
