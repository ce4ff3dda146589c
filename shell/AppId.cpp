#include "shell/AppId.h"

namespace {

bool AllDigits(const std::wstring& text, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < L'0' || text[i] > L'9') return false;
    return true;
}

// Length of a trailing " (N)", "(N)" or "[N]" (N decimal); 0 when there is none.
size_t CopyNumberLength(const std::wstring& name) {
    if (name.size() < 3) return 0;
    const wchar_t close = name.back();
    const wchar_t open = close == L')' ? L'(' : close == L']' ? L'[' : 0;
    if (open == 0) return 0;
    const size_t at = name.rfind(open);
    if (at == std::wstring::npos || !AllDigits(name, at + 1, name.size() - 1)) return 0;
    size_t length = name.size() - at;
    if (open == L'(' && at > 0 && name[at - 1] == L' ') ++length;
    return length;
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
    // Only a number on an id of digits is a copy's mark; anything else is
    // taken as it is ("12345(1)(2)" stays).
    const size_t mark = CopyNumberLength(id);
    if (mark != 0 && AllDigits(id, 0, id.size() - mark)) {
        if (dropped) *dropped = id.substr(id.size() - mark);
        id.resize(id.size() - mark);
    }
    return id;
}
