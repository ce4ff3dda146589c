#include "log/SetupLog.h"

#include <cstdio>

namespace {

void AppendUtf8(std::string& out, const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned long c = static_cast<unsigned long>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            unsigned long lo = static_cast<unsigned long>(text[i + 1]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // lone surrogate
        if (c == L'\n') { out += "\\n"; continue; }  // one event, one line
        if (c == L'\r') { out += "\\r"; continue; }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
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
