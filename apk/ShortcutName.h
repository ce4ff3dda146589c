#pragma once
#include <string>
#include <vector>

// The file name (without ".lnk") of the desktop shortcut, from the
// application's label: invisible format characters (bidirectional controls,
// zero-width marks) are dropped, characters Windows refuses in file names, path
// separators and control characters become "_", and the name is kept short
// enough for any desktop path. A label that leaves no usable name (empty,
// only dots and blanks, or a device name such as CON or LPT1) gives way to
// the first usable fallback; "Game" when none is usable.
std::wstring ShortcutFileName(const std::wstring& label, const std::vector<std::wstring>& fallbacks);

// Longest name ShortcutFileName gives, in UTF-16 units.
constexpr size_t kMaxShortcutNameLength = 80;
