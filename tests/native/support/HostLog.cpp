#include "support/HostLog.h"
#include "log/SetupLog.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<HostLog::Line> g_lines;
}

bool SetupLog::Open(const std::wstring&) { return true; }

void SetupLog::Write(const wchar_t* tag, const std::wstring& text) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.push_back({tag, text});
}

std::vector<HostLog::Line> HostLog::Take() {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<HostLog::Line> lines;
    lines.swap(g_lines);
    return lines;
}
