#pragma once
#include <string>

// The local file name for a URL: its last path segment, without query or
// fragment. Empty when nothing is left or the name could leave the target
// folder or cannot be stored by Windows (separators, drive colon, "..",
// reserved characters or device names).
std::wstring PackageFileNameFromUrl(const std::wstring& url);
