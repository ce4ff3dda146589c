#pragma once
// Fixed names of the packaging tool and of the emulator's files that the APK
// handling needs. The emulator's names are the emulator's own; they live here
// because this module sits below the emulator module and cannot include it.

// Under the setup's icon folder (Program Files\apkico).
constexpr wchar_t kToolSubfolder[] = L"\\apptool\\";   // the tool folder, after the icon folder
constexpr wchar_t kToolFile[] = L"aapt.exe";
constexpr wchar_t kToolOutputFile[] = L"info";         // the tool's captured output, left in place
constexpr wchar_t kToolPackageFile[] = L"\\aapt.rar";  // after the icon folder
constexpr wchar_t kToolPackagePath[] = L"/soft/aapt.rar";  // on the download host

// In the emulator's program folder (which ends with a separator).
constexpr wchar_t kApkHandlerExe[] = L"HD-ApkHandler.exe";
constexpr wchar_t kQuitExe[] = L"HD-Quit.exe";
constexpr wchar_t kRunAppExe[] = L"HD-RunApp.exe";

// In the emulator's user-data folder (which ends with a backslash).
constexpr wchar_t kAppIconsFolder[] = L"Library\\Icons\\";
constexpr wchar_t kMyAppsFolder[] = L"Library\\My Apps\\";
