/*
 * Keeps one log path under a mutex and appends each formatted line to that file. Open must run
 * first: until it sets the path, Write drops every line. Lines are formatted before the lock is
 * taken, so only the path and the append are serialized.
 */
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Handles.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::wstring g_path;

FileHandle OpenForAppend(const std::wstring& path) {
    return FileHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}
}  // namespace

bool SetupLog::Open(const std::wstring& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_path = path;
    if (sys::FileSize(path) > kRotateBytes)
        MoveFileExW(path.c_str(), RotatedLogPath(path).c_str(), MOVEFILE_REPLACE_EXISTING);
    // Open only tests that the file can be opened for appending; Write opens it again for each
    // line.
    return static_cast<bool>(OpenForAppend(path));
}

void SetupLog::Write(const wchar_t* tag, const std::wstring& text) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::string line = FormatLogLine(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                     t.wMilliseconds, tag, text);
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_path.empty()) return;
    // Opened per line so that a crash loses nothing and other readers see it at once.
    FileHandle f = OpenForAppend(g_path);
    if (!f) return;
    DWORD written = 0;
    WriteFile(f.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
