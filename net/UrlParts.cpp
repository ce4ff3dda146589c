#include "net/UrlParts.h"
#include "net/UrlEscape.h"
#include "log/SetupLog.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>

namespace {

std::wstring Part(const wchar_t* start, DWORD length) {
    return start && length ? std::wstring(start, length) : std::wstring();
}

}  // namespace

UrlParts::UrlParts(const std::wstring& url) {
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    // No buffers, non-zero lengths: the splitter points into url itself, so a
    // part is as long as the URL lets it be, and nothing is decoded.
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    if (url.size() > kMaxUrlLength || !InternetCrackUrlW(url.c_str(), 0, 0, &parts)) {
        DWORD error = url.size() > kMaxUrlLength ? ERROR_INTERNET_INVALID_URL : GetLastError();
        std::fputs("Error:InternetCrackUrl failed!/n", stdout);
        std::fflush(stdout);
        SetupLog::Write(L"request", L"cannot split URL " + url + L" (error " + std::to_wstring(error) + L")");
        return;
    }
    scheme = parts.nScheme;
    host = Part(parts.lpszHostName, parts.dwHostNameLength);
    port = parts.nPort;
    path = WireForm(Part(parts.lpszUrlPath, parts.dwUrlPathLength));
    extra = WireForm(Part(parts.lpszExtraInfo, parts.dwExtraInfoLength));
}
