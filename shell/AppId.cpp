#include "shell/AppId.h"

std::wstring AppIdFromModulePath(const std::wstring& path) {
    std::wstring name = path;
    size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) slash = path.rfind(L'/');
    if (slash != std::wstring::npos) name = path.substr(slash + 1);
    // A dot anywhere in the path means the last four characters are ".exe".
    if (path.find(L'.') != std::wstring::npos)
        name = name.size() > 4 ? name.substr(0, name.size() - 4) : std::wstring();
    size_t us = name.rfind(L'_');
    if (us == std::wstring::npos) return std::wstring();
    return name.substr(us + 1);
}
