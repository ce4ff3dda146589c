#include "archive/EntryName.h"

namespace {
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Windows drops trailing dots and spaces from a path component, so ". ." or
// "..." may still mean the parent folder: refuse any all-dot run of two or more.
bool IsParentComponent(const std::wstring& name, size_t begin, size_t end) {
    size_t dots = 0;
    for (size_t i = begin; i < end; ++i) {
        if (name[i] == L'.') ++dots;
        else if (name[i] != L' ') return false;
    }
    return dots >= 2;
}
}  // namespace

bool IsContainedEntryName(const std::wstring& name) {
    if (name.empty() || IsSeparator(name[0])) return false;
    if (name.find(L':') != std::wstring::npos) return false;
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = begin;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (IsParentComponent(name, begin, end)) return false;
        begin = end + 1;
    }
    return true;
}

bool MatchLauncherEntry(const std::wstring& destFolder, const std::wstring& name,
                        std::wstring* launcherFolder) {
    static const wchar_t kLauncher[] = L"HD-RunApp.exe";
    size_t slash = name.rfind(L'\\');
    if (slash == std::wstring::npos || name.compare(slash + 1, std::wstring::npos, kLauncher) != 0)
        return false;
    *launcherFolder = destFolder + L"\\" + name.substr(0, slash);
    return true;
}
