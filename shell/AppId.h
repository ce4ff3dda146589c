#pragma once
#include <string>

// The id is the text after the last underscore of the executable's name,
// extension dropped: "C:\x\setup_12345.exe" -> "12345".
std::wstring AppIdFromModulePath(const std::wstring& modulePath);
