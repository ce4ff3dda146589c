#pragma once
#include <string>

// The whole file decoded from UTF-8; empty when it is missing, empty or
// cannot be read.
std::wstring ReadUtf8File(const std::wstring& path);
