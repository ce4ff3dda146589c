/*
 * Converts UTF-16 text into a given ANSI code page and can report whether any character had to be
 * replaced.
 */
#include "sys/AnsiText.h"

#include <windows.h>

namespace sys {

std::string ToCodePage(std::wstring_view text, unsigned codePage, bool* lossy) {
    BOOL replaced = FALSE;
    if (lossy) *lossy = false;
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // The first call only measures the output size; a result of zero means the conversion failed.
    const int n = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, &out[0], n, nullptr, lossy ? &replaced : nullptr);
    if (lossy) *lossy = replaced != FALSE;
    return out;
}

}  // namespace sys
