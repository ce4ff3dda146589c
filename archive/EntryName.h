#pragma once
#include <cstdint>
#include <string>

// Rules about the names of archive entries; platform-free.

// True when the name, joined to a destination folder, stays inside it: not
// empty, relative, no drive or stream colon, no ".." component.
bool IsContainedEntryName(const std::wstring& name);

// True when a component of the name is longer than the 255 characters a
// name in a Windows folder may have: no file system can hold it.
bool HasOverlongComponent(const std::wstring& name);

// True when the archive's last bytes are its end-of-archive block as rar
// writes it (RAR 5 or RAR 4): an archive cut short ends elsewhere, possibly
// between two entries, where reading its headers cannot tell.
bool EndsWithEndOfArchive(const std::string& lastBytes);
constexpr size_t kArchiveEndBytes = 8;

// For an entry named <folder>\HD-RunApp.exe sets *launcherFolder to
// destFolder\<folder> and returns true. Top-level entries never match.
bool MatchLauncherEntry(const std::wstring& destFolder, const std::wstring& name,
                        std::wstring* launcherFolder);

// True when the library would write the entry under the name exactly as
// stored: backslash-separated components that are ordinary Windows names (not
// empty, not ".", no trailing dot or space, no device name such as "aux" or
// "com1.txt", no character Windows refuses). The library corrects or renames
// other names, so those stay with it. Assumes IsContainedEntryName holds.
bool IsPlainEntryPath(const std::wstring& name);

// Where the library puts an entry: the destination folder, a backslash unless
// the folder is empty or already ends with one, and the entry name.
std::wstring EntryDestination(const std::wstring& destFolder, const std::wstring& name);

// Attributes the library gives an extracted file or folder on Windows: the
// stored ones when the archive was made on Windows, otherwise the archive bit
// for a file and the folder bit alone for a folder.
uint32_t ExtractedAttributes(bool madeOnWindows, bool folder, uint32_t storedAttributes);
