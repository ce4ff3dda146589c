// UnRAR's Windows-version probe builds _bstr_t from narrow strings; mingw
// declares the converter in comutil.h but ships no library that defines it.
#include <windows.h>
#include <oleauto.h>
#include <comutil.h>

namespace _com_util {
BSTR WINAPI ConvertStringToBSTR(const char* src) {
    if (!src) return nullptr;
    int chars = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
    if (chars <= 0) return nullptr;
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(chars - 1));
    if (out) MultiByteToWideChar(CP_ACP, 0, src, -1, out, chars);
    return out;
}
}
