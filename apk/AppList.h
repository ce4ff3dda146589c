#pragma once
#include <string>

// Where the emulator keeps its list of installed applications; set by the
// emulator detection, read by the installed-application check.
struct AppListPathsRecord {
    std::wstring appsJsonPath;
};
extern AppListPathsRecord AppListPaths;
