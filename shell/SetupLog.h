#pragma once
#include <string>

// Support log: one timestamped UTF-8 line per event, appended to
// TempFolder + "setup_" + AppId + ".log". Never changes behaviour: a log that
// cannot be written is skipped. Safe from any thread.
namespace SetupLog {
void Open(const std::wstring& path);
void Write(const wchar_t* tag, const std::wstring& text);
}

// Formats one log line (platform-free so it is tested natively).
std::string FormatLogLine(int year, int month, int day, int hour, int minute, int second,
                          int millis, const std::wstring& tag, const std::wstring& text);
