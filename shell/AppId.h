#pragma once
#include <string>

// The id is the text after the last underscore of the executable's name,
// extension dropped: "C:\x\setup_12345.exe" -> "12345". A copy keeps its id:
// when digits follow the underscore and all that follows them is what copying
// and renaming add (" (1)" once or more, "(2)" or "[3]" right after the
// digits, an extra ".exe", or " - " and any text, as in "setup_12345 - Copy"),
// the id is the digits; *dropped, when given, receives the text that was taken
// off (empty when none was).
std::wstring AppIdFromModulePath(const std::wstring& modulePath, std::wstring* dropped = nullptr);
