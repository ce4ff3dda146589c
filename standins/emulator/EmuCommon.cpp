#include "EmuCommon.h"

#include <cwchar>

namespace emu {

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring ModuleFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// One argument by the C runtime's rules: 2n backslashes before a quote give n
// backslashes and a quote toggle, 2n+1 give n backslashes and a literal quote,
// and "" inside quotes gives a literal quote.
size_t ParseArgument(const std::wstring& s, size_t i, std::wstring& arg) {
    bool quoted = false;
    arg.clear();
    while (i < s.size() && (quoted || !IsBlank(s[i]))) {
        if (s[i] == L'\\') {
            size_t n = 0;
            while (i < s.size() && s[i] == L'\\') ++n, ++i;
            if (i < s.size() && s[i] == L'"') {
                arg.append(n / 2, L'\\');
                if (n % 2) {
                    arg += L'"';
                    ++i;
                }
            } else {
                arg.append(n, L'\\');
            }
        } else if (s[i] == L'"') {
            if (quoted && i + 1 < s.size() && s[i + 1] == L'"') {
                arg += L'"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            arg += s[i++];
        }
    }
    return i;
}

bool FolderExists(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring RegistryDataDir(const wchar_t* keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return {};
    wchar_t data[MAX_PATH + 1] = {};
    DWORD bytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    std::wstring out;
    if (RegQueryValueExW(key, L"DataDir", nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        out = data;
    RegCloseKey(key);
    return out;
}

}  // namespace

std::vector<std::wstring> CommandArgs(const std::wstring& commandLine) {
    std::vector<std::wstring> args;
    size_t i = 0;
    const std::wstring& s = commandLine;
    if (!s.empty() && !IsBlank(s[0])) {
        // The program name: up to the closing quote or the first blank, no escapes.
        if (s[0] == L'"') {
            size_t close = s.find(L'"', 1);
            i = close == std::wstring::npos ? s.size() : close + 1;
        }
        while (i < s.size() && !IsBlank(s[i])) ++i;
    }
    for (;;) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        std::wstring arg;
        i = ParseArgument(s, i, arg);
        args.push_back(arg);
    }
    return args;
}

std::wstring DataRoot() {
    for (const wchar_t* key : {L"Software\\BlueStacks", L"Software\\BlueStacks_china_gmgr"}) {
        std::wstring dir = RegistryDataDir(key);
        if (dir.empty()) continue;
        if (dir.back() != L'\\') dir += L'\\';
        if (FolderExists(dir)) return dir;
    }
    return ModuleFolder() + L"\\BlueStacks\\";
}

std::wstring LaunchLogPath() { return DataRoot() + L"UserData\\Logs\\launches.txt"; }

void RecordLaunchEvent(const std::wstring& line) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t stamp[40];
    swprintf(stamp, 40, L"%04u-%02u-%02u %02u:%02u:%02u.%03u\t", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    AppendLine(LaunchLogPath(), Narrow(stamp + line));
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 256 * 1024 * 1024) return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(bytes.size() - done < (1u << 24) ? bytes.size() - done : (1u << 24));
        if (!ReadFile(file.get(), &bytes[done], want, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

namespace {

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        DWORD want = static_cast<DWORD>(bytes.size() - done < (1u << 24) ? bytes.size() - done : (1u << 24));
        if (!WriteFile(file, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

std::wstring ParentOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

bool ReplaceFile(const std::wstring& path, const std::string& bytes) {
    std::wstring temp = path + L".tmp" + std::to_wstring(GetCurrentProcessId());
    {
        Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
            file.reset();
            DeleteFileW(temp.c_str());
            return false;
        }
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool MakeFolders(const std::wstring& folder) {
    if (folder.empty() || FolderExists(folder)) return true;
    std::wstring parent = ParentOf(folder);
    // Stop at a drive root ("C:") or a share root.
    if (!parent.empty() && parent != folder && parent.back() != L':' && !MakeFolders(parent)) return false;
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool AppendLine(const std::wstring& path, const std::string& utf8Line) {
    MakeFolders(ParentOf(path));
    Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return WriteAll(file.get(), utf8Line + "\r\n");
}

std::wstring SettingText(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                         const wchar_t* fallback) {
    wchar_t value[512] = {};
    GetPrivateProfileStringW(section, key, fallback, value, 512, file.c_str());
    return value;
}

double SettingSeconds(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    std::wstring text = SettingText(file, section, key);
    wchar_t* end = nullptr;
    double v = std::wcstod(text.c_str(), &end);
    return end != text.c_str() && v > 0 ? v : 0;
}

bool SettingFlag(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    std::wstring text = SettingText(file, section, key);
    return text == L"1" || _wcsicmp(text.c_str(), L"true") == 0 || _wcsicmp(text.c_str(), L"yes") == 0;
}

}  // namespace emu
