// Installs an APK into the emulator the way the setup expects to find it:
// an entry in UserData\Gadget\apps.json, the launcher icon in
// UserData\Library\Icons and a shortcut to the launcher in
// UserData\Library\My Apps. Usage: HD-ApkHandler.exe "C:\path\game.apk"
// (also started with a command line that holds only the blank and the path).
//
// Test settings, HD-ApkHandler.ini beside the executable, section [Test]:
//   ExitCode=N             exit with N at once, installing nothing (decimal or
//                          0x hex: 1 a failure, 0 a silent one, 0xC0000005 the
//                          code a crash leaves)
//   SlowSeconds=N          wait N seconds before writing the listing, the last step
//   LateListingSeconds=N   leave the listing to a detached copy that writes it
//                          N seconds after this process has ended
//   OldShortcutForm=1      shortcut arguments "Android PKG ACT"
#include "ApkReader.h"
#include "AppList.h"
#include "EmuCommon.h"
#include "EmulatorNames.h"
#include "IconFile.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

namespace {

const wchar_t kSection[] = L"Test";
// Internal mode of the detached copy: --late-listing SECONDS PARENT_HANDLE ENTRY
const wchar_t kLateListing[] = L"--late-listing";

void Log(const std::wstring& line) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t stamp[32];
    swprintf(stamp, 32, L"%02u:%02u:%02u.%03u\t", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    standin::AppendLine(emu::DataRoot() + standin::kLogsFolder + L"apkhandler.txt", standin::Narrow(stamp + line));
}

struct App {
    std::wstring apkPath;
    apkread::ApkInfo info;
    std::wstring package, activity, label;
    std::wstring iconName;  // PKG.ACT.ico
};

bool LoadApp(const std::wstring& apkPath, App& app, std::string& apkBytes) {
    app.apkPath = apkPath;
    if (!standin::ReadWholeFile(apkPath, apkBytes)) {
        Log(L"cannot read " + apkPath);
        return false;
    }
    std::string error;
    if (!apkread::ReadApk(apkBytes, app.info, error)) {
        Log(L"not a readable APK: " + apkPath + L": " + standin::Widen(error));
        return false;
    }
    if (app.info.packageName.empty() || app.info.launchableActivity.empty()) {
        Log(L"no package name or no launchable activity in " + apkPath);
        return false;
    }
    app.package = standin::Widen(app.info.packageName);
    app.activity = standin::Widen(app.info.launchableActivity);
    const std::string& label = !app.info.launchableLabel.empty() ? app.info.launchableLabel : app.info.label;
    app.label = label.empty() ? app.package : standin::Widen(label);
    // The names come from the APK: one that would lead the icon out of its
    // folder is refused before anything is written.
    app.iconName = iconfile::IconFileName(app.package, app.activity);
    if (app.iconName.empty()) {
        Log(L"package or activity name unfit for a file name in " + apkPath + L": " + app.package + L" " +
            app.activity);
        return false;
    }
    return true;
}

bool EndsWithPng(const std::string& path) {
    return path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".png") == 0;
}

// The launcher icon as an .ico: the densest PNG the APK declares.
std::string IconBytes(const App& app, const std::string& apkBytes) {
    std::vector<std::string> candidates;
    int best = -1;
    std::string bestPath;
    for (const apkread::DensityIcon& d : app.info.icons) {
        if (EndsWithPng(d.path) && d.density > best) {
            best = d.density;
            bestPath = d.path;
        }
    }
    if (!bestPath.empty()) candidates.push_back(bestPath);
    candidates.push_back(app.info.launchableIcon);
    candidates.push_back(app.info.icon);
    for (const std::string& path : candidates) {
        std::string png;
        if (path.empty() || !apkread::ReadApkFile(apkBytes, path, png)) continue;
        std::string ico = iconfile::IconFromPng(png);
        if (!ico.empty()) return ico;
    }
    return iconfile::PlainIcon(0xFF3C8D40);
}

std::wstring FileNameFrom(const std::wstring& label, const std::wstring& fallback) {
    std::wstring name;
    for (wchar_t c : label) name += (c < 32 || wcschr(L"\\/:*?\"<>|", c)) ? L'_' : c;
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    return name.empty() ? fallback : name;
}

bool WriteShortcut(const App& app, const std::wstring& folder, bool oldForm) {
    std::wstring program = standin::ModuleFolder();
    std::wstring target = program + L"\\" + standin::kRunAppExe;
    std::wstring args = oldForm ? L"Android " + app.package + L" " + app.activity
                                : L"-p " + app.package + L" -a " + app.activity + L" -v Android";
    std::wstring path = folder + FileNameFrom(app.label, app.package) + L".lnk";

    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(target.c_str());
    link->SetArguments(args.c_str());
    link->SetWorkingDirectory(program.c_str());
    link->SetDescription(app.label.c_str());
    std::wstring icon = emu::DataRoot() + standin::kIconsFolder + app.iconName;
    link->SetIconLocation(icon.c_str(), 0);
    IPersistFile* file = nullptr;
    HRESULT hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        hr = file->Save(path.c_str(), TRUE);
        file->Release();
    }
    link->Release();
    if (FAILED(hr)) Log(L"cannot save the shortcut " + path);
    return SUCCEEDED(hr);
}

applist::AppEntry EntryOf(const App& app) {
    applist::AppEntry e;
    e.package = app.info.packageName;
    e.activity = app.info.launchableActivity;
    e.name = standin::Narrow(app.label);
    e.img = standin::Narrow(app.iconName);
    e.version = app.info.versionCode;
    e.versionName = app.info.versionName;
    return e;
}

bool WriteListing(const applist::AppEntry& e) {
    std::wstring path = emu::DataRoot() + standin::kAppList;
    standin::MakeFolders(emu::DataRoot() + standin::kAppListFolder);
    // One writer at a time: a late copy may run beside a new install.
    standin::Handle lock(CreateMutexW(nullptr, FALSE, L"Local\\EmuAppsJson"));
    if (lock) WaitForSingleObject(lock.get(), 30000);
    std::string old, updated, error;
    standin::ReadWholeFile(path, old);  // missing counts as an empty list
    bool ok = applist::UpsertApp(old, e, updated, error);
    if (!ok) Log(L"apps.json left as it is: " + standin::Widen(error));
    else if (!(ok = standin::WriteStaged(path, updated))) Log(L"cannot write " + path);
    if (lock) ReleaseMutex(lock.get());
    if (ok) Log(L"listed " + standin::Widen(e.package) + L" " + standin::Widen(e.activity));
    return ok;
}

void SleepSeconds(double seconds) {
    if (seconds > 0) Sleep(static_cast<DWORD>(seconds * 1000));
}

// Starts a detached copy that writes the listing `seconds` after this process
// ends. The entry travels on its command line (hex of its JSON text): the APK
// may be gone by then.
bool StartLateCopy(const applist::AppEntry& e, double seconds) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring hex;
    for (unsigned char c : applist::EntryText(e)) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0))
        return false;
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" " + kLateListing + L" " + std::to_wstring(seconds) + L" " +
                       std::to_wstring(reinterpret_cast<UINT_PTR>(self)) + L" " + hex;
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    BOOL ok = CreateProcessW(exe, &cmd[0], nullptr, nullptr, TRUE, DETACHED_PROCESS | CREATE_NO_WINDOW, nullptr,
                             nullptr, &si, &pi);
    CloseHandle(self);
    if (!ok) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

int Nibble(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

int RunLateCopy(const std::vector<std::wstring>& args) {
    if (args.size() != 4 || args[3].size() % 2) return 2;
    double seconds = wcstod(args[1].c_str(), nullptr);
    HANDLE parent = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(wcstoull(args[2].c_str(), nullptr, 10)));
    std::string text;
    for (size_t i = 0; i < args[3].size(); i += 2) {
        int hi = Nibble(args[3][i]), lo = Nibble(args[3][i + 1]);
        if (hi < 0 || lo < 0) return 2;
        text += static_cast<char>(hi * 16 + lo);
    }
    applist::AppEntry e;
    if (!applist::EntryFromText(text, e)) return 2;
    WaitForSingleObject(parent, INFINITE);
    CloseHandle(parent);
    SleepSeconds(seconds);
    return WriteListing(e) ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    std::vector<std::wstring> args = standin::CommandArgs(GetCommandLineW());
    if (!args.empty() && args[0] == kLateListing) return RunLateCopy(args);
    if (args.size() != 1) {
        Log(L"usage: HD-ApkHandler.exe \"path\\to\\game.apk\"; got: " + std::wstring(GetCommandLineW()));
        return 2;
    }
    std::wstring settings = standin::ModuleFolder() + L"\\HD-ApkHandler.ini";
    const std::wstring exitCode = emu::SettingText(settings, kSection, L"ExitCode");
    if (!exitCode.empty()) {
        Log(L"ending on purpose (ExitCode=" + exitCode + L")");
        ExitProcess(static_cast<UINT>(wcstoul(exitCode.c_str(), nullptr, 0)));
    }

    App app;
    std::string apkBytes;
    if (!LoadApp(args[0], app, apkBytes)) return 1;
    Log(L"installing " + app.package + L" from " + app.apkPath);

    std::wstring library = emu::DataRoot() + standin::kLibraryFolder;
    std::wstring icons = emu::DataRoot() + standin::kIconsFolder, shortcuts = library + L"My Apps\\";
    if (!standin::MakeFolders(icons) || !standin::MakeFolders(shortcuts)) {
        Log(L"cannot make the library folders under " + library);
        return 1;
    }
    if (!standin::WriteStaged(icons + app.iconName, IconBytes(app, apkBytes))) {
        Log(L"cannot write the icon " + icons + app.iconName);
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool linked = WriteShortcut(app, shortcuts, emu::SettingFlag(settings, kSection, L"OldShortcutForm"));
    CoUninitialize();
    if (!linked) return 1;

    SleepSeconds(emu::SettingSeconds(settings, kSection, L"SlowSeconds"));
    double late = emu::SettingSeconds(settings, kSection, L"LateListingSeconds");
    if (late > 0) {
        if (StartLateCopy(EntryOf(app), late)) {
            Log(L"listing left to a copy, " + std::to_wstring(late) + L" s after this one ends");
            return 0;
        }
        Log(L"cannot start the late copy; listing now");
    }
    return WriteListing(EntryOf(app)) ? 0 : 1;
}
