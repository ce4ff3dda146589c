#include "sys/Libraries.h"

namespace sys {

bool PinLibrarySearch() {
    // Looked up: systems before Windows 7 with KB2533623 lack it.
    using SetDefaultDirs = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefaultDirs>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    SetDllDirectoryW(L"");
    return setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring(L"C:\\Windows\\System32");
}

std::wstring WindowsFolder() {
    wchar_t path[MAX_PATH] = {};
    const UINT n = GetSystemWindowsDirectoryW(path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring(L"C:\\Windows");
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    return LoadLibraryExW((SystemFolder() + L"\\" + name).c_str(), nullptr, 0);
}

HMODULE LoadLibraryBeside(const std::wstring& path) {
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Systems without the search flags refuse them; the altered search looks in
    // the library's folder first, and the current folder is out of it already.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

}  // namespace sys
