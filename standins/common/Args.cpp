/*
 * Splits a Windows command line into arguments using the C runtime's quoting rules, and can drop
 * the program name. SplitCommandLine reads the program token first by the simpler Windows rule,
 * then scans each argument through blanks, quotes and runs of backslashes. CommandArgs decides
 * from the first character whether a program token is there.
 */
#include "Args.h"

namespace standin {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& line, bool hasProgramName) {
    std::vector<std::wstring> out;
    size_t i = 0;
    const size_t n = line.size();
    // The program path ends at the next quote when it starts with one, with no escapes, or at the
    // first blank otherwise. An unclosed quote takes the rest of the line.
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
            // Backslashes count only before a quote. In a\\\"b three backslashes give one kept
            // backslash, and the odd one makes the quote literal, so the result is a\"b. With two
            // backslashes, one is kept and the quote toggles quoting.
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
        // A lone "" still pushes an argument, the empty string.
        out.push_back(arg);
    }
    return out;
}

std::vector<std::wstring> CommandArgs(const std::wstring& commandLine) {
    const bool hasProgramName = !commandLine.empty() && !IsBlank(commandLine[0]);
    std::vector<std::wstring> args = SplitCommandLine(commandLine, hasProgramName);
    if (hasProgramName) args.erase(args.begin());
    return args;
}

}  // namespace standin
