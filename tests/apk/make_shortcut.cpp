// Saves a desktop shortcut with the setup's routine, so a test can run it
// under another Windows version of the prefix:
//   apk_make_shortcut.exe NAME TARGET FOLDER ICON ARGUMENTS DESCRIPTION
// Exit code: the Windows major version this process saw, 255 when not saved.
#include "apk/ShellLink.h"

#include <windows.h>
#include <shlobj.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 7) return 254;
    if (!CreateShortcut(argv[1], argv[2], argv[3], argv[4], CSIDL_DESKTOP, L"", argv[5], argv[6])) return 255;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    GetVersionExW(&info);
    return static_cast<int>(info.dwMajorVersion);
}
