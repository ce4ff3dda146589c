#pragma once
#include <string>

// The id is the text after the last underscore of the executable's name,
// extension dropped: "C:\x\setup_12345.exe" -> "12345". A copy a browser or a
// mail client renamed keeps its id: "setup_12345 (1).exe", "setup_12345(2).exe"
// and "setup_12345[3].exe" give "12345"; *dropped, when given, receives the
// text that was taken off (empty when none was).
std::wstring AppIdFromModulePath(const std::wstring& modulePath, std::wstring* dropped = nullptr);
