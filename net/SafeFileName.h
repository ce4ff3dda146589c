#pragma once
#include <string>

// The local file name a download URL is stored under: the last path segment,
// followed by the query with its '?' and every character a file name may not
// hold turned into '_' ("get.php?id=1" -> "get.php_id=1"), so that two queries
// of one script never share a file. The fragment is dropped. A name longer than
// kMaxSafeFileName keeps its segment and replaces the query by a digest of it.
// Empty when nothing usable is left or the segment could escape its folder or
// cannot be stored on Windows (separators, drive colon, "." or "..", reserved
// characters or device names, trailing dot or space, over-long).
std::wstring SafeFileNameFromUrl(const std::wstring& url);

constexpr size_t kMaxSafeFileName = 200;
