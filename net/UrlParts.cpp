#include "net/UrlParts.h"
#include "log/SetupLog.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>

UrlParts::UrlParts(const std::wstring& url) {
    wchar_t host[256] = {}, path[256] = {}, extra[256] = {};
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 256;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 256;
    // Wine ignores ICU_ESCAPE when splitting; ICU_DECODE decodes the same way on both.
    if (!InternetCrackUrlW(url.c_str(), 0, ICU_ESCAPE | ICU_DECODE, &parts)) {
        DWORD error = GetLastError();
        std::fputs("Error:InternetCrackUrl failed!/n", stdout);
        std::fflush(stdout);
        SetupLog::Write(L"request", L"cannot split URL " + url + L" (error " + std::to_wstring(error) + L")");
        return;
    }
    scheme = parts.nScheme;
    this->host.assign(host, parts.dwHostNameLength);
    port = parts.nPort;
    this->path.assign(path, parts.dwUrlPathLength);
    this->extra.assign(extra, parts.dwExtraInfoLength);
}
