#include "net/HttpClient.h"
#include "net/DealSocket.h"
#include "net/ReplyText.h"
#include "net/UrlParts.h"
#include "sys/Handles.h"
#include "log/SetupLog.h"

#include <windows.h>
#include <wininet.h>

#include <vector>

// Here rather than in its own file: any user of the client links this object,
// so the sockets start-up always comes along.
static CDealSocket g_dealSocket;

namespace {

void Log(const std::wstring& text) { SetupLog::Write(L"request", text); }

std::wstring ErrorText(DWORD error) { return L"error " + std::to_wstring(error); }

DWORD StatusOf(HINTERNET request) {
    DWORD status = 0, size = sizeof(status);
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    return status;
}

// The announced body length, or -1 when the server named none.
long long ContentLengthOf(HINTERNET request) {
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return -1;
    wchar_t* end = nullptr;
    long long value = wcstoll(text, &end, 10);
    return end != text && value >= 0 ? value : -1;
}

// A query handed to a GET goes out as a form body, without its '?' and fragment.
std::string FormBody(const std::wstring& extra) {
    std::wstring query = extra.substr(0, extra.find(L'#'));
    if (!query.empty() && query[0] == L'?') query.erase(0, 1);
    if (query.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, query.data(), static_cast<int>(query.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string body(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, query.data(), static_cast<int>(query.size()), &body[0], size, nullptr,
                            nullptr);
    return body;
}

}  // namespace

bool GetContent(const std::wstring& url, std::wstring& content, unsigned long capacity) {
    InternetHandle root(InternetOpenW(L"GetContent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!root) {
        Log(L"GetContent " + url + L": no Internet handle (" + ErrorText(GetLastError()) + L")");
        return false;
    }
    InternetHandle request(InternetOpenUrlW(root.get(), url.c_str(), nullptr, 0, 0, 0));
    if (!request) {
        Log(L"GetContent " + url + L": failed (" + ErrorText(GetLastError()) + L")");
        return false;
    }

    // A reply may arrive in several pieces: read until the capacity is full or the body ends.
    std::vector<char> buffer(capacity, 0);
    DWORD total = 0;
    while (total < capacity) {
        DWORD got = 0;
        if (!InternetReadFile(request.get(), buffer.data() + total, capacity - total, &got)) {
            Log(L"GetContent " + url + L": read failed after " + std::to_wstring(total) + L" bytes (" +
                ErrorText(GetLastError()) + L")");
            return false;
        }
        if (got == 0) break;
        total += got;
    }
    content = DecodeReplyText(buffer.data(), total);
    Log(L"GetContent " + url + L": status " + std::to_wstring(StatusOf(request.get())) + L", " +
        std::to_wstring(total) + L" bytes");
    return true;
}

namespace {

// One request for url with its body written to partPath. On false, outcome
// says what went wrong; the caller cleans up.
bool Fetch(const std::wstring& url, const std::wstring& partPath, std::wstring& outcome, int& status) {
    UrlParts parts(url);

    InternetHandle root(InternetOpenW(L"HttpPost", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root) {
        outcome = L"no Internet handle (" + ErrorText(GetLastError()) + L")";
        return false;
    }
    InternetHandle connection(InternetConnectW(root.get(), parts.host.c_str(),
                                               static_cast<INTERNET_PORT>(parts.port), nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        outcome = L"cannot connect (" + ErrorText(GetLastError()) + L")";
        return false;
    }
    const DWORD flags = parts.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0;
    InternetHandle request(HttpOpenRequestW(connection.get(), L"GET", parts.path.c_str(), nullptr, nullptr,
                                            nullptr, flags, 0));
    if (!request) {
        outcome = L"cannot open the request (" + ErrorText(GetLastError()) + L")";
        return false;
    }
    const wchar_t* headers[] = {L"Content-Type: application/x-www-form-urlencoded", L"Accept: */*"};
    for (const wchar_t* header : headers) {
        if (!HttpAddRequestHeadersW(request.get(), header, static_cast<DWORD>(lstrlenW(header)),
                                    HTTP_ADDREQ_FLAG_ADD)) {
            outcome = L"cannot add a header (" + ErrorText(GetLastError()) + L")";
            return false;
        }
    }
    std::string body = FormBody(parts.extra);
    if (!HttpSendRequestW(request.get(), nullptr, 0, body.empty() ? nullptr : &body[0],
                          static_cast<DWORD>(body.size()))) {
        outcome = L"request not sent or no answer (" + ErrorText(GetLastError()) + L")";
        return false;
    }

    status = static_cast<int>(StatusOf(request.get()));
    if (status < 200 || status > 299) {
        outcome = L"status " + std::to_wstring(status);
        return false;
    }
    const long long announced = ContentLengthOf(request.get());

    FileHandle file(CreateFileW(partPath.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        outcome = L"cannot create " + partPath + L" (" + ErrorText(GetLastError()) + L")";
        return false;
    }
    std::vector<char> buffer(20480);
    long long total = 0;
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(request.get(), buffer.data(), 20479, &got)) {
            outcome = L"read failed after " + std::to_wstring(total) + L" bytes (" + ErrorText(GetLastError()) + L")";
            return false;
        }
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(file.get(), buffer.data(), got, &written, nullptr) || written != got) {
            outcome = L"write failed (" + ErrorText(GetLastError()) + L")";
            return false;
        }
        total += got;
    }
    // A connection closed early ends the reads like a finished body: only the length tells.
    if (announced >= 0 && total != announced) {
        outcome = L"body broke off after " + std::to_wstring(total) + L" of " + std::to_wstring(announced) + L" bytes";
        return false;
    }
    outcome = L"status " + std::to_wstring(status) + L", " + std::to_wstring(total) + L" bytes";
    return true;
}

}  // namespace

bool HttpPost(const std::wstring& url, const std::wstring& filePath) {
    return HttpPost(url, filePath, nullptr);
}

bool HttpPost(const std::wstring& url, const std::wstring& filePath, int* httpStatus) {
    // Written beside the target and renamed into place only once the whole body is there.
    const std::wstring partPath = filePath + L".part";
    std::wstring outcome;
    int status = 0;
    bool ok = Fetch(url, partPath, outcome, status);
    if (httpStatus) *httpStatus = status;
    if (ok && !MoveFileExW(partPath.c_str(), filePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        outcome = L"cannot move into place (" + ErrorText(GetLastError()) + L")";
    }
    if (!ok) {
        // Callers judge a download by the file: after a failure there is none, not even an old one.
        DeleteFileW(partPath.c_str());
        DeleteFileW(filePath.c_str());
        outcome = L"failed, " + outcome;
    }
    Log(L"HttpPost " + url + L" -> " + filePath + L": " + outcome);
    return ok;
}
