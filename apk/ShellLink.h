#pragma once
#include <string>

// Windows shell shortcuts (.lnk). Both initialise COM for the calling thread
// around their work.

// Saves a shortcut named name + ".lnk" in the special folder csidl, inside
// subfolder ("A\B": made when missing; empty for the folder itself). The
// arguments are set only when not empty, the icon (index 0) only when the
// file exists. An existing shortcut of that name is replaced. On Windows
// versions above 5 the saved file's byte 21 is set to 0x22 (run as
// administrator, among the flags of that byte); on XP it stays as saved.
// True when the file was saved.
bool CreateShortcut(const std::wstring& name, const std::wstring& target, const std::wstring& workingFolder,
                    const std::wstring& iconFile, int csidl, const std::wstring& subfolder,
                    const std::wstring& arguments, const std::wstring& description);

// The arguments of a saved shortcut, loaded read-only; false when it cannot
// be loaded.
bool GetShortcutArguments(const std::wstring& shortcutPath, std::wstring& arguments);
