/*
 * Reads a file whole and decodes it from UTF-8 to a wide string.
 */
#include "apk/Utf8File.h"
#include "sys/Files.h"
#include "sys/Utf8.h"

std::wstring ReadUtf8File(const std::wstring& path) {
    std::string bytes;
    if (!sys::ReadWholeFile(path, bytes)) return {};
    return sys::Utf8ToWide(bytes);
}
