#pragma once
#include <string>

// True when the emulator lists packageName/activity in its list file and the
// icon it writes for the application exists. Then the first shortcut in the
// emulator's myAppsFolder (ending with a backslash) tells the launcher form:
// oldForm is set when its arguments use neither "-p " nor "-a ", and left as
// it was otherwise (also when there is no shortcut to look at). Needs COM on
// the calling thread.
bool IsAppInstalled(const std::wstring& appsJsonPath, const std::wstring& packageName,
                    const std::wstring& activity, const std::wstring& iconPath,
                    const std::wstring& myAppsFolder, bool& oldForm);
