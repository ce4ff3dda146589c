#pragma once
#include <string>

// The file name a download URL asks to be stored under: the last path segment,
// without query or fragment. Empty when nothing usable is left or the name
// could escape its folder or cannot be stored on Windows (separators, drive
// colon, "." or "..", reserved characters or device names, trailing dot or
// space, over-long).
std::wstring SafeFileNameFromUrl(const std::wstring& url);
