#include "CommandLine.h"
#include "Args.h"

namespace apktool {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool IsDumpCommand(const std::wstring& s) { return s == L"d" || s == L"dump"; }

}  // namespace

Command ParseCommand(const std::wstring& commandLine) {
    // A line that starts with a blank has no program name in front.
    const bool blankFirst = !commandLine.empty() && IsBlank(commandLine[0]);
    std::vector<std::wstring> args = standin::SplitCommandLine(commandLine, !blankFirst);
    // Otherwise the program name comes first, unless the caller left it out
    // and began with the command itself.
    if (!blankFirst && !args.empty() &&
        !(IsDumpCommand(args[0]) && !(args.size() > 1 && IsDumpCommand(args[1]))))
        args.erase(args.begin());

    Command cmd;
    if (args.empty() || !IsDumpCommand(args[0])) {
        cmd.error = "expected: aapt d[ump] badging FILE.apk";
        return cmd;
    }
    if (args.size() < 2 || args[1] != L"badging") {
        cmd.error = "only 'dump badging' is supported";
        return cmd;
    }
    if (args.size() != 3 || args[2].empty()) {
        cmd.error = "dump badging takes exactly one APK file";
        return cmd;
    }
    cmd.kind = Command::Badging;
    cmd.apkPath = args[2];
    return cmd;
}

}  // namespace apktool
