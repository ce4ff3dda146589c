/*
 * Checks archive entry names using strings only. It decides whether a name stays inside the
 * destination, has a component over 255 characters, or is a plain Windows path. It also gives the
 * name's destination path and extracted attributes, and whether the archive's last bytes match a
 * known end block. Components are split at separators and checked one at a time, and nothing here
 * touches the file system.
 */
#include "archive/EntryName.h"

#include <cwchar>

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
    // A component of spaces alone has no dots and passes. So does ". " with its single dot.
    return dots >= 2;
}
}  // namespace

bool IsContainedEntryName(const std::wstring& name) {
    if (name.empty() || IsSeparator(name[0])) return false;
    if (name.find(L':') != std::wstring::npos) return false;
    size_t begin = 0;
    // The <= also visits the piece after the last separator, which is empty when the name ends
    // with one. begin then passes size() and the loop ends.
    while (begin <= name.size()) {
        size_t end = begin;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (IsParentComponent(name, begin, end)) return false;
        begin = end + 1;
    }
    return true;
}

bool HasOverlongComponent(const std::wstring& name) {
    size_t run = 0;
    for (wchar_t c : name) {
        // Counts characters since the last separator. A 256-character component reaches run 256
        // and returns true.
        run = IsSeparator(c) ? 0 : run + 1;
        if (run > 255) return true;
    }
    return false;
}

bool EndsWithEndOfArchive(const std::string& lastBytes) {
    static const char kRar5[] = "\x1D\x77\x56\x51\x03\x05\x04\x00";
    static const char kRar4[] = "\xC4\x3D\x7B\x00\x40\x07\x00";
    auto endsWith = [&](const char* tail, size_t n) {
        return lastBytes.size() >= n && lastBytes.compare(lastBytes.size() - n, n, tail, n) == 0;
    };
    return endsWith(kRar5, 8) || endsWith(kRar4, 7);
}

bool MatchLauncherEntry(const std::wstring& destFolder, const std::wstring& name,
                        std::wstring* launcherFolder) {
    static const wchar_t kLauncher[] = L"HD-RunApp.exe";
    size_t slash = name.rfind(L'\\');
    // Only the last backslash counts, so a forward slash stays part of the folder name. A name
    // with no backslash never matches, and the file-name comparison is exact and case-sensitive.
    if (slash == std::wstring::npos || name.compare(slash + 1, std::wstring::npos, kLauncher) != 0)
        return false;
    *launcherFolder = destFolder + L"\\" + name.substr(0, slash);
    return true;
}

namespace {
bool IsDeviceName(const std::wstring& name, size_t begin, size_t end) {
    // Windows reserves these with any extension; COM and LPT with a digit (or
    // a superscript one) after them.
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"COM?", L"LPT?"};
    size_t stem = begin;
    while (stem < end && name[stem] != L'.') ++stem;
    for (const wchar_t* device : kDevices) {
        size_t i = begin;
        const wchar_t* d = device;
        for (; *d && i < stem; ++d, ++i) {
            // Upper-cases ASCII letters only, so "aux" matches AUX. Matching stops at the first
            // dot, so "com1.txt" compares "COM1", and a ? accepts any single character.
            const wchar_t c = name[i] >= L'a' && name[i] <= L'z' ? wchar_t(name[i] - 32) : name[i];
            if (*d != L'?' && *d != c) break;
        }
        if (*d == 0 && i == stem) return true;
    }
    return false;
}

bool IsPlainComponent(const std::wstring& name, size_t begin, size_t end) {
    if (begin == end) return false;
    const wchar_t last = name[end - 1];
    if (last == L'.' || last == L' ') return false;  // also refuses "." and ".."
    for (size_t i = begin; i < end; ++i) {
        const wchar_t c = name[i];
        if (c < 32 || std::wcschr(L"<>:\"/|?*", c)) return false;
    }
    return !IsDeviceName(name, begin, end);
}
}  // namespace

bool IsPlainEntryPath(const std::wstring& name) {
    if (name.empty()) return false;
    size_t begin = 0;
    while (begin <= name.size()) {
        // Only backslashes split components here. A forward slash is then refused as a character
        // inside IsPlainComponent.
        size_t end = name.find(L'\\', begin);
        if (end == std::wstring::npos) end = name.size();
        if (!IsPlainComponent(name, begin, end)) return false;
        begin = end + 1;
    }
    return true;
}

std::wstring EntryDestination(const std::wstring& destFolder, const std::wstring& name) {
    if (destFolder.empty() || destFolder.back() == L'\\') return destFolder + name;
    return destFolder + L"\\" + name;
}

uint32_t ExtractedAttributes(bool madeOnWindows, bool folder, uint32_t storedAttributes) {
    const uint32_t kArchive = 0x20, kDirectory = 0x10;
    if (madeOnWindows) return storedAttributes;
    return folder ? kDirectory : kArchive;
}
