#include "net/MD5Checksum.h"
#include "sys/AnsiText.h"

#include <windows.h>

std::wstring CMD5Checksum::DigestText(const std::wstring& text) {
    // Sized from the conversion itself: any length is digested whole.
    return DigestBytes(sys::ToCodePage(text, CP_THREAD_ACP));
}
