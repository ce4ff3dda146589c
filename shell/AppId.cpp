#include "shell/AppId.h"

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Length of a number in brackets at `at` ("(12)", "[3]"); 0 when there is none.
size_t BracketedNumber(const std::wstring& text, size_t at) {
    if (at >= text.size() || (text[at] != L'(' && text[at] != L'[')) return 0;
    const wchar_t close = text[at] == L'(' ? L')' : L']';
    size_t end = at + 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end == at + 1 || end >= text.size() || text[end] != close) return 0;
    return end + 1 - at;
}

bool ExeAt(const std::wstring& text, size_t at) {
    static const wchar_t kExe[] = L".exe";
    if (text.size() - at < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (Lower(text[at + i]) != kExe[i]) return false;
    return true;
}

// True when the whole text is what copying and renaming add to a name, a
// sequence of:
//   " (N)"       browsers, once per copy of a copy
//   "(N)", "[N]" right after the name or an ".exe" only (a mail client, a
//                browser without the blank)
//   ".exe"       typed into a name whose own extension was hidden
//   " - " and anything after it: Explorer's copy in any language
bool IsCopySuffix(const std::wstring& text) {
    size_t at = 0;
    bool afterName = true;  // the last part was the name or an ".exe"
    while (at < text.size()) {
        if (text.compare(at, 3, L" - ") == 0) return true;
        size_t part = 0;
        if (text[at] == L' ' && at + 1 < text.size() && text[at + 1] == L'(') {
            const size_t number = BracketedNumber(text, at + 1);
            part = number == 0 ? 0 : number + 1;
        } else if (afterName) {
            part = BracketedNumber(text, at);
        }
        if (part != 0) {
            afterName = false;
        } else if (ExeAt(text, at)) {
            part = 4;
            afterName = true;
        } else {
            return false;
        }
        at += part;
    }
    return true;
}

}  // namespace

std::wstring AppIdFromModulePath(const std::wstring& path, std::wstring* dropped) {
    if (dropped) dropped->clear();
    std::wstring name = path;
    size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) slash = path.rfind(L'/');
    if (slash != std::wstring::npos) name = path.substr(slash + 1);
    // A dot anywhere in the path means the last four characters are ".exe".
    if (path.find(L'.') != std::wstring::npos)
        name = name.size() > 4 ? name.substr(0, name.size() - 4) : std::wstring();
    size_t us = name.rfind(L'_');
    if (us == std::wstring::npos) return std::wstring();
    std::wstring id = name.substr(us + 1);
    // Only what copies add after an id of digits is dropped; anything else is
    // taken as it is ("12345(1)(2)" stays).
    size_t digits = 0;
    while (digits < id.size() && IsDigit(id[digits])) ++digits;
    if (digits > 0 && digits < id.size() && IsCopySuffix(id.substr(digits))) {
        if (dropped) *dropped = id.substr(digits);
        id.resize(digits);
    }
    return id;
}
