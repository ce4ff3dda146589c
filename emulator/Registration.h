#pragma once
// Registering an unpacked emulator: its registry template filled in and
// imported, its services created.
#include <string>

// Bounds of the programs the registration runs.
constexpr unsigned long kRegeditBoundMs = 2 * 60 * 1000;
constexpr unsigned long kServiceToolBoundMs = 30 * 1000;

// Fills the template of the program folder (no trailing backslash), replaces
// the emulator's registry trees by it with "regedit /s" and creates the four
// services with "sc create". True when the import ended within its bound and
// the service commands were run. Without a usable template (missing, empty,
// unreadable, not writable) nothing is changed: an old registration stays.
bool RegisterEmulator(const std::wstring& programFolder);

// Writes the template with this machine's values beside it (Install.reg ->
// Install_NEW.reg) and returns that path; empty when the template cannot be
// read or is empty, or the result cannot be written. rootPath and dataRootPath
// are plain paths (their backslashes are doubled here).
std::wstring PrepareInstallReg(const std::wstring& templatePath, const std::wstring& guid,
                               const std::wstring& rootPath, const std::wstring& dataRootPath);

// A new GUID as upper-case text without braces; a fixed one when none can be made.
std::wstring NewGuidString();
