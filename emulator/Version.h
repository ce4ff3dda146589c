#pragma once
#include <string>

// True when the dotted version `installed` is older than `required`.
// Components compare as decimal integers; missing ones count as 0.
bool IsVersionOlder(const std::wstring& required, const std::wstring& installed);
