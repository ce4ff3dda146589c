/*
 * Finds the paths the setup needs: the running executable, the temp folder, shell special folders
 * and environment variables. Each asks the system, sizing its buffer from what the call reports,
 * and returns an empty string rather than a cut-off path.
 */
#include "sys/Paths.h"
#include "sys/Handles.h"

#include <shlobj.h>

#include <vector>

namespace sys {

std::wstring ModulePath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A result shorter than the buffer is complete; a result equal to its size means the path
        // was cut, so the buffer doubles: 260, 520 and so on up to 16640, and the next step,
        // 33280, gives up.
        if (n < buf.size()) return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 2);
        if (buf.size() > 32768) return {};
    }
}

std::wstring TempFolder() {
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    // A result above MAX_PATH is the size that would have been needed, so the path did not fit and
    // empty is returned.
    return n > 0 && n <= MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

std::wstring SpecialFolderPath(int csidl) {
    // Shell calls run inside a COM apartment that lasts for this call only; the item list is freed
    // with the shell's allocator.
    ComApartment com;
    if (!com.ok()) return {};
    ComPtr<IMalloc> allocator;
    if (FAILED(SHGetMalloc(allocator.put()))) return {};
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) || items == nullptr) return {};
    wchar_t path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(items, path) != FALSE;
    allocator->Free(items);
    if (!ok) return {};
    std::wstring result = path;
    while (result.size() > 3 && result.back() == L'\\') result.pop_back();
    return result;
}

std::wstring EnvironmentVariable(const std::wstring& name) {
    DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::vector<wchar_t> buf(n);
    n = GetEnvironmentVariableW(name.c_str(), buf.data(), n);
    // The first call counts the terminator and the second does not; a value that grew between the
    // two calls fills the buffer and gives empty.
    return n < buf.size() ? std::wstring(buf.data(), n) : std::wstring();
}

}  // namespace sys
