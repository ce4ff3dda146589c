#include "apk/Utf8File.h"
#include "sys/Files.h"

#include <windows.h>

std::wstring ReadUtf8File(const std::wstring& path) {
    std::string bytes;
    if (!sys::ReadWholeFile(path, bytes) || bytes.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    return text;
}
