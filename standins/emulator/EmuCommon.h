#pragma once
// What the emulator's tools share: where the data lives, their test settings
// and the launch record. Command lines, files, text and handles come from the
// stand-ins' common library.
#include "Args.h"
#include "Files.h"
#include "Handle.h"

#include <windows.h>

#include <string>
#include <vector>

namespace emu {

// The data root, ending in a backslash: "DataDir" of the emulator's key (the
// China edition's key second), 32-bit view, when that folder exists; else the
// folder "BlueStacks\" beside the executable.
std::wstring DataRoot();

// The file launches, refusals and quits are recorded in (UTF-8 lines).
std::wstring LaunchLogPath();
// Appends "<local time>\t<line>" to the launch record.
void RecordLaunchEvent(const std::wstring& line);

// A value of a settings file; `fallback` when the file or key is missing.
std::wstring SettingText(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                         const wchar_t* fallback = L"");
// A decimal number of seconds ("1.5"); 0 when missing or not a number.
double SettingSeconds(const std::wstring& file, const wchar_t* section, const wchar_t* key);
bool SettingFlag(const std::wstring& file, const wchar_t* section, const wchar_t* key);

}  // namespace emu
