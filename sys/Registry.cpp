/*
 * Reads a string value, tests whether a key opens and deletes key trees; each opens its key
 * through RegKey, so it is closed on every return path.
 */
#include "sys/Registry.h"
#include "sys/Handles.h"

#include <shlwapi.h>

#include <algorithm>
#include <vector>

namespace sys {

bool RegistryReadString(HKEY root, const std::wstring& key, const std::wstring& value, std::wstring& text,
                        DWORD maxBytes) {
    RegKey k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, k.put()) != ERROR_SUCCESS) return false;
    // One extra unit beyond maxBytes stays zero, so even data without a terminator ends in one.
    std::vector<wchar_t> data(maxBytes / sizeof(wchar_t) + 1, L'\0');
    // With the default of 520 bytes the buffer has 261 units; a larger value makes the query fail,
    // and the function returns false.
    DWORD bytes = maxBytes;
    if (RegQueryValueExW(k.get(), value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                         &bytes) != ERROR_SUCCESS)
        return false;
    // An odd final byte is dropped by the division.
    size_t units = std::min<size_t>(bytes / sizeof(wchar_t), data.size() - 1);
    text.assign(data.data(), units);
    text = text.substr(0, text.find(L'\0'));
    return true;
}

bool RegistryKeyOpens(HKEY root, const std::wstring& key, REGSAM access) {
    RegKey k;
    return RegOpenKeyExW(root, key.c_str(), 0, access, k.put()) == ERROR_SUCCESS;
}

bool RegistryDeleteTree(HKEY root, const std::wstring& key) {
    // The result is ignored; whether the delete worked is judged only by whether the key still
    // opens.
    SHDeleteKeyW(root, key.c_str());
    RegKey k;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, k.put()) != ERROR_SUCCESS;
}

}  // namespace sys
