#pragma once
// Command lines as the stand-ins take them from Windows. Platform-free.
#include <string>
#include <vector>

namespace standin {

// Splits arguments the way the C runtime does (quotes group, backslashes
// escape only before a quote, "" inside quotes is one quote). When
// `hasProgramName` the first token is the program path, which Windows
// delimits by quotes or the first blank only.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line, bool hasProgramName);

// The arguments without the program name. A line that starts with a blank has
// no program name (callers that pass the application name separately start
// it that way); otherwise the first token is the program.
std::vector<std::wstring> CommandArgs(const std::wstring& commandLine);

}  // namespace standin
