/*
 * Decodes UTF-8 sequences of up to three bytes per character into wchar_t, in one forward pass.
 */
#include "net/ReplyText.h"

#include <cstring>

std::wstring DecodeReplyText(const char* data, std::size_t size) {
    const void* nul = std::memchr(data, 0, size);
    // Everything after the first zero byte is ignored.
    if (nul) size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    auto at = [&](std::size_t i) -> unsigned { return i < size ? static_cast<unsigned char>(data[i]) : 0u; };

    std::wstring text;
    text.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        unsigned b = at(i);
        if (b < 0x80) {
            text += static_cast<wchar_t>(b);
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            text += static_cast<wchar_t>(((b & 0x3F) << 6) | (at(i + 1) & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            // Example: the bytes E4 B8 AD give (4<<12)|(0x38<<6)|0x2D = 0x4E2D. Continuation bytes
            // are masked but not checked.
            text += static_cast<wchar_t>(((b & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F));
            i += 3;
        } else {
            break;  // continuation byte out of place, or beyond the 16-bit range
        }
    }
    return text;
}
