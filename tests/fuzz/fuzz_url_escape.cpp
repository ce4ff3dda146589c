// URL paths and query values as they go on the wire.
#include "FuzzInput.h"
#include "net/UrlEscape.h"

namespace {

bool PrintableAscii(const std::wstring& s) {
    for (wchar_t c : s)
        if (c <= L' ' || c >= 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring text = fuzz::Wide(data, size);
    const std::wstring wire = WireForm(text);
    FUZZ_CHECK(PrintableAscii(wire));
    FUZZ_CHECK(WireForm(wire) == wire);
    const std::wstring value = EscapeQueryValue(text);
    for (wchar_t c : value)
        FUZZ_CHECK((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                   c == L'-' || c == L'.' || c == L'_' || c == L'~' || c == L'%');
    return 0;
}
