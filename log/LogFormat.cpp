#include "log/SetupLog.h"
#include "sys/Utf8.h"

#include <cstdio>

namespace {

// One event, one line: breaks inside the text are written as \n and \r.
void AppendUtf8(std::string& out, const std::wstring& text) {
    for (size_t i = 0; i < text.size();) {
        if (text[i] == L'\n' || text[i] == L'\r') {
            out += text[i++] == L'\n' ? "\\n" : "\\r";
            continue;
        }
        out += sys::NextCharUtf8(text, i);
    }
}

}  // namespace

std::string FormatLogLine(int year, int month, int day, int hour, int minute, int second,
                          int millis, const std::wstring& tag, const std::wstring& text) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d [", year, month, day,
                  hour, minute, second, millis);
    std::string line = stamp;
    AppendUtf8(line, tag);
    line += "] ";
    AppendUtf8(line, text);
    line += '\n';
    return line;
}

std::wstring RotatedLogPath(const std::wstring& path) {
    const std::wstring ext = L".log";
    const size_t sep = path.find_last_of(L"\\/");
    const size_t nameStart = sep == std::wstring::npos ? 0 : sep + 1;
    if (path.size() - nameStart > ext.size() &&
        path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
        return path.substr(0, path.size() - ext.size()) + L".old" + ext;
    return path + L".old";
}
