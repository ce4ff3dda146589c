#pragma once
// Fixed names of the packaging tool. The emulator's names are in
// stage/EmulatorComponent.h.

// Under the setup's icon folder (Program Files\apkico).
constexpr wchar_t kToolSubfolder[] = L"\\apptool\\";   // the tool folder, after the icon folder
constexpr wchar_t kToolFile[] = L"aapt.exe";
constexpr wchar_t kToolOutputFile[] = L"info";         // the tool's captured output, left in place
constexpr wchar_t kToolPackageFile[] = L"\\aapt.rar";  // after the icon folder
constexpr wchar_t kToolPackagePath[] = L"/soft/aapt.rar";  // on the download host
