#pragma once
#include <string>

// Support log: one timestamped UTF-8 line per event, appended to
// TempFolder + "setup_" + AppId + ".log". Never changes behaviour: a log that
// cannot be written is skipped. Safe from any thread.
namespace SetupLog {
// Starts logging to path. A log over kRotateBytes is first kept as the one
// earlier run, under RotatedLogPath(path) (replacing an older one). False
// when the file cannot be opened for writing (the system's error code is
// then the thread's last error).
bool Open(const std::wstring& path);
void Write(const wchar_t* tag, const std::wstring& text);
}

constexpr long long kRotateBytes = 1 << 20;

// Formats one log line (platform-free so it is tested natively).
std::string FormatLogLine(int year, int month, int day, int hour, int minute, int second,
                          int millis, const std::wstring& tag, const std::wstring& text);

// Where the previous run's log is kept: "setup_1.log" -> "setup_1.old.log"
// (".old" is appended when the name does not end in ".log").
std::wstring RotatedLogPath(const std::wstring& path);
