#pragma once
// What the packaging-tool stand-in is asked to do, taken from the raw Windows
// command line. Platform-free so that it is tested natively.
#include <string>
#include <vector>

namespace apktool {

struct Command {
    enum Kind { Badging, Usage } kind = Usage;
    std::wstring apkPath;
    std::string error;  // for Usage: what was wrong
};

// Both `aapt.exe dump badging x.apk` and a line that holds only the arguments
// (" d badging \"x.apk\"", as a caller passing the program as the application
// name and a command line starting with a blank) are understood.
Command ParseCommand(const std::wstring& commandLine);

}  // namespace apktool
