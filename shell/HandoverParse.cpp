/*
 * Reads the relaunch hand-over from the command line. ParseHandover picks the form from the
 * argument count, and ParseHandleValue turns the leading number into a handle value.
 */
#include "shell/Handover.h"

intptr_t ParseHandleValue(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\n' ||
                               text[i] == L'\r' || text[i] == L'\v' || text[i] == L'\f'))
        ++i;
    bool negative = false;
    // "  -12x" gives -12: blanks are skipped, one sign is taken, and digits are read up to the
    // first non-digit.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Clamping inside the loop keeps long digit strings from overflowing; a clamped negative
        // value ends at -2147483647.
        if (value > 0x7fffffffLL) value = 0x7fffffffLL;  // saturate like atoi's 32-bit range
    }
    return static_cast<intptr_t>(negative ? -value : value);
}

HandoverRequest ParseHandover(int argc, const std::wstring& tail) {
    HandoverRequest r;
    const int args = argc - 1;
    // Any count other than 1, 2 or 3 leaves the form None.
    if (args == 1) {
        r.form = HandoverForm::Wait;
        r.handle = ParseHandleValue(tail);
    } else if (args == 2) {
        r.form = HandoverForm::Wait;
        r.handle = ParseHandleValue(tail.substr(0, tail.find(L' ')));
    } else if (args == 3) {
        // HANDLE "TARGET" "SOURCE": the two paths each in double quotes.
        r.form = HandoverForm::Replace;
        size_t b = tail.find(L' ');
        r.handle = ParseHandleValue(tail.substr(0, b));
        // Each missing space or quote returns early with what was found so far, so target or
        // source can stay empty.
        if (b == std::wstring::npos) return r;
        size_t open = tail.find(L'"', b);
        if (open == std::wstring::npos) return r;
        size_t close = tail.find(L'"', open + 1);
        if (close == std::wstring::npos) return r;
        r.target = tail.substr(open + 1, close - open - 1);
        size_t open2 = tail.find(L'"', close + 1);
        if (open2 == std::wstring::npos) return r;
        size_t close2 = tail.find(L'"', open2 + 1);
        // Without a closing quote, the source runs to the end of the tail.
        r.source = tail.substr(open2 + 1, close2 == std::wstring::npos ? std::wstring::npos
                                                                       : close2 - open2 - 1);
    }
    return r;
}
