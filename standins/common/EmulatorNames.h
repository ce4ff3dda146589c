#pragma once
// The emulator stand-in's fixed names, which the setup finds it by. Kept
// apart from the setup's own copy on purpose: the tests then catch either
// side drifting.
namespace standin {

// HKLM, 32-bit view; the China edition's key is tried second.
constexpr const wchar_t* kEmulatorKeys[] = {L"Software\\BlueStacks", L"Software\\BlueStacks_china_gmgr"};
constexpr const wchar_t* kDataDirValue = L"DataDir";
// The data root when the registry gives none: beside the tools.
constexpr const wchar_t* kDataRootBesideTools = L"\\BlueStacks\\";

// Below the data root.
constexpr const wchar_t* kAppListFolder = L"UserData\\Gadget";
constexpr const wchar_t* kAppList = L"UserData\\Gadget\\apps.json";
constexpr const wchar_t* kLibraryFolder = L"UserData\\Library\\";
constexpr const wchar_t* kIconsFolder = L"UserData\\Library\\Icons\\";
constexpr const wchar_t* kLogsFolder = L"UserData\\Logs\\";

// Beside the data root's tools.
constexpr const wchar_t* kRunAppExe = L"HD-RunApp.exe";

}  // namespace standin
