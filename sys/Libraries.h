#pragma once
// Where the setup loads libraries from, and the programs it starts by their
// full paths: an elevated process that searched its own folder, the current
// folder or PATH would run whatever another program left there.
#include <windows.h>

#include <string>

namespace sys {

// Takes the setup's own folder, the current folder and PATH out of every
// later library search, leaving the system folder; the first thing the
// program does. False when the system lacks SetDefaultDllDirectories (then
// only the current folder is taken out).
bool PinLibrarySearch();

// The system folder (System32), without a trailing backslash.
std::wstring SystemFolder();

// The Windows folder, without a trailing backslash.
std::wstring WindowsFolder();

// A library of the system folder, by its full path.
HMODULE LoadSystemLibrary(const wchar_t* name);

// A library by its full path, whose own imports come from its folder and the
// system folder only. Null (with the system's error) when it cannot be loaded.
HMODULE LoadLibraryBeside(const std::wstring& path);

}  // namespace sys
