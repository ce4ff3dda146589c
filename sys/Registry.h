#pragma once
// Registry access as the setup uses it: no view flags, so a 32-bit setup on
// 64-bit Windows sees the 32-bit view, like the programs it installs.
#include <windows.h>
#include <string>

namespace sys {

// A string value (the stored type is not examined) of at most maxBytes bytes,
// cut at its first terminator; false when the key or value cannot be read.
bool RegistryReadString(HKEY root, const std::wstring& key, const std::wstring& value, std::wstring& text,
                        DWORD maxBytes = 520);

// True when the key opens with the given access rights (it is closed again).
bool RegistryKeyOpens(HKEY root, const std::wstring& key, REGSAM access);

// Deletes a key with all its subkeys; true when it is gone afterwards.
bool RegistryDeleteTree(HKEY root, const std::wstring& key);

}  // namespace sys
