#pragma once
#include <string>

// Rules about the names of archive entries; platform-free.

// True when the name, joined to a destination folder, stays inside it: not
// empty, relative, no drive or stream colon, no ".." component.
bool IsContainedEntryName(const std::wstring& name);

// For an entry named <folder>\HD-RunApp.exe sets *launcherFolder to
// destFolder\<folder> and returns true. Top-level entries never match.
bool MatchLauncherEntry(const std::wstring& destFolder, const std::wstring& name,
                        std::wstring* launcherFolder);
