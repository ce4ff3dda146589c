#include "log/SetupLog.h"
#include "sys/Utf8.h"

#include <cstdio>

namespace {

// One event, one line: every character a reader may take for a line break
// (CR, LF, VT, FF, the other C0 separators, NEL, U+2028, U+2029) is written
// escaped, so no text from the server or a file can start a line of its own.
const char* ShortEscape(wchar_t c) {
    switch (c) {
    case L'\n': return "\\n";
    case L'\r': return "\\r";
    case L'\v': return "\\v";
    case L'\f': return "\\f";
    default: return nullptr;
    }
}

bool BreaksLines(wchar_t c) {
    return (c < 0x20 && c != L'\t') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

void AppendUtf8(std::string& out, const std::wstring& text) {
    for (size_t i = 0; i < text.size();) {
        const wchar_t c = text[i];
        if (const char* escape = ShortEscape(c)) {
            out += escape;
            ++i;
        } else if (BreaksLines(c)) {
            char escaped[12];
            if (c < 0x20)
                std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
            else
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
            ++i;
        } else {
            out += sys::NextCharUtf8(text, i);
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
