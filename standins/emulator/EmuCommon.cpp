/*
 * Finds the emulator's data folder and reads test settings from INI files. DataRoot asks the
 * registry keys first and falls back to a folder beside the running module. The launch log and the
 * setting helpers build on DataRoot and on GetPrivateProfileStringW.
 */
#include "EmuCommon.h"
#include "EmulatorNames.h"

#include <cwchar>

namespace emu {

namespace {

std::wstring RegistryDataDir(const wchar_t* keyPath) {
    HKEY key = nullptr;
    // Reads the 32-bit registry view. A missing key, an unreadable value or a value that is not a
    // string yields an empty path.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return {};
    wchar_t data[MAX_PATH + 1] = {};
    // One wide character is held back, so the zeroed buffer stays terminated even when the stored
    // value lacks a terminator.
    DWORD bytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    std::wstring out;
    if (RegQueryValueExW(key, standin::kDataDirValue, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        out = data;
    RegCloseKey(key);
    return out;
}

}  // namespace

std::wstring DataRoot() {
    // The first key whose folder exists on disk wins, and a trailing backslash is added so callers
    // can append names.
    for (const wchar_t* key : standin::kEmulatorKeys) {
        std::wstring dir = RegistryDataDir(key);
        if (dir.empty()) continue;
        if (dir.back() != L'\\') dir += L'\\';
        if (standin::FolderExists(dir)) return dir;
    }
    return standin::ModuleFolder() + standin::kDataRootBesideTools;
}

std::wstring LaunchLogPath() { return DataRoot() + standin::kLogsFolder + L"launches.txt"; }

void RecordLaunchEvent(const std::wstring& line) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t stamp[40];
    swprintf(stamp, 40, L"%04u-%02u-%02u %02u:%02u:%02u.%03u\t", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    standin::AppendLine(LaunchLogPath(), standin::Narrow(stamp + line));
}

std::wstring SettingText(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                         const wchar_t* fallback) {
    wchar_t value[512] = {};
    // Values longer than 511 characters are cut short.
    GetPrivateProfileStringW(section, key, fallback, value, 512, file.c_str());
    return value;
}

double SettingSeconds(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    std::wstring text = SettingText(file, section, key);
    wchar_t* end = nullptr;
    double v = std::wcstod(text.c_str(), &end);
    // Text that does not parse, or that is zero or negative, gives 0. For example, "2.5" gives 2.5
    // and "-1" gives 0.
    return end != text.c_str() && v > 0 ? v : 0;
}

bool SettingFlag(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    std::wstring text = SettingText(file, section, key);
    // Only "1", "true" or "yes" count as set, in any letter case.
    return text == L"1" || _wcsicmp(text.c_str(), L"true") == 0 || _wcsicmp(text.c_str(), L"yes") == 0;
}

}  // namespace emu
