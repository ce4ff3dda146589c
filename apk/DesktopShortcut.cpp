/*
 * Saves the desktop shortcut for the installed application: the label, or else ShortName or
 * PackageName, gives the file name, and the emulator's launcher with RunArguments is its target.
 */
#include "apk/DesktopShortcut.h"
#include "apk/FixedNames.h"
#include "stage/EmulatorComponent.h"
#include "apk/ShellLink.h"
#include "apk/ShortcutName.h"
#include "log/SetupLog.h"

#include <shlobj.h>

bool CreateDesktopShortcut(const InstallContext& ctx) {
    const std::wstring name = ShortcutFileName(ctx.ApkLabel, {ctx.ShortName, ctx.PackageName});
    const bool saved = CreateShortcut(name, ctx.PlayerFolder + emulator::kRunApp, ctx.PlayerFolder, ctx.AppIconPath,
                                      CSIDL_DESKTOP, L"", ctx.RunArguments, ctx.ApkLabel);
    if (!saved) SetupLog::Write(L"shortcut", L"no desktop shortcut for " + ctx.ApkLabel);
    return saved;
}
