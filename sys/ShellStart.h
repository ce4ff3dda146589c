#pragma once
// Starting a program as the signed-in user rather than as the elevated
// setup: the desktop shell, which runs with the user's own rights, is asked
// to start it.
#include <string>

namespace sys {

enum class StartRoute {
    DesktopShell,  // the desktop shell was asked: the program runs with the user's rights
    Direct,        // no shell is running: the setup started it itself (its rights)
};

struct ShellStartResult {
    bool started = false;
    StartRoute route = StartRoute::Direct;
    unsigned long error = 0;  // the system's error or HRESULT of what failed
    std::wstring why;         // why this route, for the log
};

// Starts file (a full path) with the verb, parameters and show command given,
// through the desktop shell's own ShellExecute (its IShellDispatch2); only when
// no shell can be reached (none is running, or it offers no desktop) with
// ShellExecuteW from this process. A missing file is not started at all. The
// calling thread must have entered COM.
ShellStartResult StartAsSignedInUser(const std::wstring& file, const std::wstring& parameters, const wchar_t* verb,
                                     int show);

}  // namespace sys
