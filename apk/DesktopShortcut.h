#pragma once
#include "stage/InstallContext.h"

// The installed application's shortcut on the user's desktop: named after its
// label (made safe for a file name; ShortName when nothing usable is left),
// described by the label as it is, starting the emulator's launcher with
// RunArguments in the emulator's program folder and showing AppIconPath.
// True when it was saved.
bool CreateDesktopShortcut(const InstallContext& ctx);
