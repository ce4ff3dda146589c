#include "CommandLine.h"

namespace apktool {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool IsDumpCommand(const std::wstring& s) { return s == L"d" || s == L"dump"; }

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& line, bool hasProgramName) {
    std::vector<std::wstring> out;
    size_t i = 0;
    const size_t n = line.size();
    if (hasProgramName && n && !IsBlank(line[0])) {
        std::wstring program;
        if (line[0] == L'"') {
            size_t close = line.find(L'"', 1);
            program = line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
            i = close == std::wstring::npos ? n : close + 1;
        } else {
            while (i < n && !IsBlank(line[i])) program += line[i++];
        }
        out.push_back(program);
    }
    for (;;) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        std::wstring arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            if (line[i] == L'\\') {
                size_t slashes = 0;
                while (i < n && line[i] == L'\\') { ++slashes; ++i; }
                if (i < n && line[i] == L'"') {
                    arg.append(slashes / 2, L'\\');
                    if (slashes % 2) { arg += L'"'; ++i; }
                } else {
                    arg.append(slashes, L'\\');
                }
            } else if (line[i] == L'"') {
                // Inside quotes a doubled quote stands for one.
                if (quoted && i + 1 < n && line[i + 1] == L'"') { arg += L'"'; i += 2; }
                else { quoted = !quoted; ++i; }
            } else {
                arg += line[i++];
            }
        }
        out.push_back(arg);
    }
    return out;
}

Command ParseCommand(const std::wstring& commandLine) {
    // A line that starts with a blank has no program name in front.
    const bool blankFirst = !commandLine.empty() && IsBlank(commandLine[0]);
    std::vector<std::wstring> args = SplitCommandLine(commandLine, !blankFirst);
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
