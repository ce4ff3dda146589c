#pragma once
// Registering an unpacked emulator: its registry template filled in and
// imported, its services created.
#include <string>

// Bounds of the programs the registration runs.
constexpr unsigned long kRegeditBoundMs = 2 * 60 * 1000;
constexpr unsigned long kServiceToolBoundMs = 30 * 1000;

// Registers the emulator in the program folder (no trailing backslash): its
// template filled in, its four services created with "sc create" (and found
// in the service manager afterwards), then, as the last step, its registry
// trees replaced by the template with "regedit /s". The import is what makes
// the detection find the emulator, so a registration stopped before it leaves
// none. True when the import ended within its bound. Without a usable
// template (missing, empty, over 1 MB, unreadable, or, from a package no
// signed hash vouched for, writing other keys than the emulator's) nothing is changed;
// after a later failure the caller removes the services.
bool RegisterEmulator(const std::wstring& programFolder, bool packageVerified);

// Writes the template with this machine's values beside it (Install.reg ->
// Install_NEW.reg) and returns that path; empty when the template cannot be
// read, is empty or over kMaxTemplateBytes, or the result cannot be written,
// and, unless packageVerified, when it writes any key but the emulator's own.
// rootPath and dataRootPath are plain paths (their backslashes are doubled here).
std::wstring PrepareInstallReg(const std::wstring& templatePath, const std::wstring& guid,
                               const std::wstring& rootPath, const std::wstring& dataRootPath,
                               bool packageVerified);

// Creates the four services for the program folder; true when all four are
// in the service manager afterwards.
bool CreateEmulatorServices(const std::wstring& programFolder);

// A new GUID as upper-case text without braces; a fixed one when none can be made.
std::wstring NewGuidString();
