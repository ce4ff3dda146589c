/*
 * Decides whether the emulator already holds an application. The list file's text must contain the
 * emulator's listing for the package and activity, and the icon file must exist. Only then is the
 * shortcut folder scanned, and the first entry that is a file decides the launcher form.
 */
#include "apk/AppList.h"
#include "stage/EmulatorComponent.h"
#include "apk/InstallRules.h"
#include "apk/ShellLink.h"
#include "apk/Utf8File.h"
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Handles.h"

namespace {

// The form of the first emulator shortcut; Current when there is none.
LauncherForm FormOfFirstShortcut(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    // The pattern relies on folder ending with a backslash; a folder with no entries, or none
    // found, gives the current form.
    FindHandle search(FindFirstFileW((folder + L"*.*").c_str(), &entry));
    if (!search) return LauncherForm::Current;
    do {
        // The first candidate decides the form, whether or not its arguments can be read; later
        // shortcuts are never examined.
        if (!IsShortcutCandidate(entry.cFileName, entry.dwFileAttributes)) continue;
        const std::wstring path = folder + entry.cFileName;
        std::wstring args;
        if (!GetShortcutArguments(path, args)) {
            SetupLog::Write(L"applist", L"cannot read the shortcut " + path);
            return LauncherForm::Current;
        }
        const LauncherForm form = LauncherFormOf(args);
        SetupLog::Write(L"applist", L"emulator shortcut " + path + L": " + args +
                                        (form == LauncherForm::Old ? L" (old form)" : L""));
        return form;
    } while (FindNextFileW(search.get(), &entry));
    return LauncherForm::Current;
}

}  // namespace

bool IsAppInstalled(const std::wstring& appsJsonPath, const std::wstring& packageName,
                    const std::wstring& activity, const std::wstring& iconPath,
                    const std::wstring& myAppsFolder, bool& oldForm) {
    // A substring search over the whole text, so the listing may sit anywhere in the file.
    if (ReadUtf8File(appsJsonPath).find(emulator::AppListing(packageName, activity)) == std::wstring::npos) return false;
    if (!sys::PathExists(iconPath)) {
        SetupLog::Write(L"applist", L"listed, but no icon at " + iconPath);
        return false;
    }
    // oldForm is only ever set to true here, never cleared, so a true the caller passed in
    // survives.
    if (FormOfFirstShortcut(myAppsFolder) == LauncherForm::Old) oldForm = true;
    return true;
}
