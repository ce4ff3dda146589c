#include "net/MD5Checksum.h"

#include <windows.h>

std::wstring CMD5Checksum::DigestText(const std::wstring& text) {
    // Sized from the conversion itself: any length is digested whole.
    std::string ansi;
    if (!text.empty()) {
        int size = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            ansi.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), &ansi[0],
                                size, nullptr, nullptr);
        }
    }
    return DigestBytes(ansi);
}
