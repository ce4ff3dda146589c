#include "net/HttpExchange.h"
#include "net/UrlParts.h"
#include "sys/Handles.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kBufferSize = 20480;

std::wstring ErrorText(DWORD error) { return L"error " + std::to_wstring(error); }

ExchangeResult Fail(ExchangeResult r, ExchangeResult::Kind kind, const std::wstring& what) {
    r.kind = kind;
    r.detail = what;
    return r;
}

// what is a literal so that nothing runs between the failed call and GetLastError.
ExchangeResult FailWithError(ExchangeResult r, ExchangeResult::Kind kind, const wchar_t* what) {
    const DWORD error = GetLastError();
    return Fail(std::move(r), kind, std::wstring(what) + L" (" + ErrorText(error) + L")");
}

// Set on the root handle for what it opens, and on the request, where Wine
// looks for them.
void SetTimeouts(HINTERNET handle, DWORD ms) {
    if (ms == 0) return;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionW(handle, option, &ms, sizeof(ms));
}

int StatusOf(HINTERNET request) {
    DWORD status = 0, size = sizeof(status);
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    return static_cast<int>(status);
}

// True when the answer carried a header line after its status line; WinINet
// makes up a bare "200" for bytes that are not an HTTP answer.
bool HasHeaderLines(HINTERNET request) {
    DWORD size = 0;
    HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0) return false;
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, &raw[0], &size, nullptr)) return false;
    raw.resize(size / sizeof(wchar_t));
    const size_t first = raw.find(L"\r\n");
    return first != std::wstring::npos && raw.find_first_not_of(L"\r\n", first) != std::wstring::npos;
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

std::wstring QueryOf(const std::wstring& extra) { return extra.substr(0, extra.find(L'#')); }


// Reads the body into sink. A piece is asked for only once the connection has
// some: a read asked to fill a whole buffer would wait for all of it, however
// slowly it trickles in, and never look at the caller.
ExchangeResult ReadBody(HINTERNET request, BodySink& sink, RequestSignals& signals, ExchangeResult r) {
    const long long announced = ContentLengthOf(request);
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        if (signals.Abandoned()) return Fail(std::move(r), ExchangeResult::Dropped, L"abandoned");
        const DWORD room = std::min<DWORD>(sink.Room(), kBufferSize - 1);
        if (room == 0) break;  // as much as the caller wanted
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request, &available, 0, 0))
            return FailWithError(std::move(r), ExchangeResult::Broken, L"read failed");
        DWORD got = 0;
        if (!InternetReadFile(request, buffer.data(), available ? std::min(available, room) : room, &got))
            return FailWithError(std::move(r), ExchangeResult::Broken, L"read failed");
        if (got == 0) {
            // A connection closed early ends the reads like a finished body: only the length tells.
            if (announced >= 0 && r.received != announced)
                return Fail(std::move(r), ExchangeResult::Broken,
                            L"body broke off after " + std::to_wstring(r.received) + L" of " +
                                std::to_wstring(announced) + L" bytes");
            break;
        }
        signals.Progress();
        if (!sink.Take(buffer.data(), got)) return Fail(std::move(r), ExchangeResult::Dropped, L"bytes not kept");
        r.received += got;
    }
    r.kind = ExchangeResult::Complete;
    r.detail = L"status " + std::to_wstring(r.status) + L", " + std::to_wstring(r.received) + L" bytes";
    return r;
}

}  // namespace

ExchangeResult PerformExchange(const ExchangePlan& plan, BodySink& sink, RequestSignals& signals) {
    ExchangeResult r;
    UrlParts parts(plan.url);

    InternetHandle root(InternetOpenW(plan.agent, plan.accessType, nullptr, nullptr, 0));
    if (!root) return FailWithError(r, ExchangeResult::NoAnswer, L"no Internet handle");
    SetTimeouts(root.get(), plan.stepMs);
    InternetHandle connection(InternetConnectW(root.get(), parts.host.c_str(),
                                               static_cast<INTERNET_PORT>(parts.port), nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return FailWithError(r, ExchangeResult::NoAnswer, L"cannot connect");

    // Every request goes to the server: nothing is taken from the web cache or left in it.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    if (parts.scheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    // The query belongs to the address: a GET's body is ignored by servers, so
    // a signed link or a sized icon sent that way would fetch the wrong thing.
    const std::wstring object = (parts.path.empty() ? L"/" : parts.path) + QueryOf(parts.extra);
    InternetHandle request;
    // Wine keeps a connection that the server called kept alive even with
    // unread bytes on it (a body that ran past its announced length), and
    // makes a bare answer of them for the next request. Such an answer is no
    // answer; the connection is not kept after it, so the second try goes
    // out on a new one.
    for (int attempt = 0;; ++attempt) {
        request.reset(HttpOpenRequestW(connection.get(), L"GET", object.c_str(), nullptr, nullptr, nullptr,
                                       flags, 0));
        if (!request) return FailWithError(r, ExchangeResult::NoAnswer, L"cannot open the request");
        SetTimeouts(request.get(), plan.stepMs);

        if (plan.formRequest) {
            const wchar_t* headers[] = {L"Content-Type: application/x-www-form-urlencoded", L"Accept: */*"};
            for (const wchar_t* header : headers) {
                if (!HttpAddRequestHeadersW(request.get(), header, static_cast<DWORD>(lstrlenW(header)),
                                            HTTP_ADDREQ_FLAG_ADD))
                    return FailWithError(r, ExchangeResult::NoAnswer, L"cannot add a header");
            }
        }
        if (!HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0))
            return FailWithError(r, ExchangeResult::NoAnswer, L"request not sent or no answer");
        signals.Progress();
        if (HasHeaderLines(request.get())) break;
        if (attempt == 1) return Fail(r, ExchangeResult::NoAnswer, L"an answer without headers");
    }

    r.status = StatusOf(request.get());
    // A proxy that wants credentials is not a broken network: the log says which it is.
    if (r.status == HTTP_STATUS_PROXY_AUTH_REQ)
        return Fail(r, ExchangeResult::ErrorStatus, L"status 407: the proxy asks for credentials");
    if (r.status < 200 || r.status > 299)
        return Fail(r, ExchangeResult::ErrorStatus, L"status " + std::to_wstring(r.status));
    return ReadBody(request.get(), sink, signals, std::move(r));
}
