#include "Transfer.h"

#include <wininet.h>

#include <stdlib.h>
#include <wchar.h>

#include "PartialFile.h"
#include "RateLimiter.h"

// ---------------------------------------------------------------- status

void TaskStatus::Snapshot(EngineTaskInfo* out) const {
    std::lock_guard<std::mutex> hold(lock_);
    *out = info_;
}

int32_t TaskStatus::State() const {
    std::lock_guard<std::mutex> hold(lock_);
    return info_.state;
}

void TaskStatus::SetState(int32_t state) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.state = state;
}

void TaskStatus::Fail(int32_t failure, DWORD error) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.state = ENGINE_STATE_FAILED;
    info_.failure = failure;
    if (error) info_.systemError = error;
}

void TaskStatus::BeginAttempt(uint64_t resumedFrom) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.state = ENGINE_STATE_CONNECTING;
    info_.attempts++;
    info_.resumedFrom = resumedFrom;
}

void TaskStatus::SetHttpStatus(int status) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.httpStatus = status;
}

void TaskStatus::SetError(DWORD error) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.systemError = error;
}

void TaskStatus::SetFailedInRow(int count) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.failedInRow = count;
}

void TaskStatus::SetTotal(uint64_t total) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.totalSize = total;
}

void TaskStatus::SetHeld(uint64_t held) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.downloaded = held;
}

void TaskStatus::Received(uint64_t bytes, uint64_t held) {
    std::lock_guard<std::mutex> hold(lock_);
    info_.state = ENGINE_STATE_RECEIVING;
    info_.failedInRow = 0;
    info_.transferred += bytes;
    info_.downloaded = held;
}

namespace {

DWORD MillisecondsFromEnvironment(const wchar_t* name, DWORD fallback) {
    wchar_t value[32] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, 32);
    if (n > 0 && n < 32) {
        const unsigned long ms = wcstoul(value, nullptr, 10);
        if (ms >= 100 && ms <= 600000) return static_cast<DWORD>(ms);
    }
    return fallback;
}

}  // namespace

DWORD StallLimitMs() { return MillisecondsFromEnvironment(L"DOWNLOAD_ENGINE_STALL_MS", 30000); }

DWORD OutageLimitMs() { return MillisecondsFromEnvironment(L"DOWNLOAD_ENGINE_OUTAGE_MS", 120000); }

// ---------------------------------------------------------------- transfer

namespace {

const DWORD kFirstPauseMs = 500;
// The back-off doubles up to this, so a server that is back is used within seconds.
const DWORD kMaxPauseMs = 5000;
// Held bytes are thrown away at most this often: a server whose answers
// contradict each other (a length it never delivers, 416 on the resume, a
// 206 of another version) ends the task instead of starting over for ever.
const int kMaxStartOvers = 1;
// Reads grow up to this: few calls per byte, and the data read is still in
// the core's cache when the write copies it on to the file.
const DWORD kBufferSize = 1 << 20;
const DWORD kFirstChunk = 64 << 10;
const DWORD kMinChunk = 16 << 10;
const DWORD kStatusRangeNotSatisfiable = 416;  // mingw's wininet.h has no name for it

class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_) InternetCloseHandle(handle_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }
    void reset(HINTERNET handle) {
        if (handle_) InternetCloseHandle(handle_);
        handle_ = handle;
    }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

struct UrlParts {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    std::wstring host, user, password, object;
    INTERNET_PORT port = 0;
};

bool CrackUrl(const std::wstring& url, UrlParts* parts) {
    const DWORD size = static_cast<DWORD>(url.size() + 1);
    std::wstring host(size, L'\0'), user(size, L'\0'), password(size, L'\0'), path(size, L'\0'), extra(size, L'\0');
    URL_COMPONENTSW c = {};
    c.dwStructSize = sizeof(c);
    c.lpszHostName = &host[0];
    c.dwHostNameLength = size;
    c.lpszUserName = &user[0];
    c.dwUserNameLength = size;
    c.lpszPassword = &password[0];
    c.dwPasswordLength = size;
    c.lpszUrlPath = &path[0];
    c.dwUrlPathLength = size;
    c.lpszExtraInfo = &extra[0];
    c.dwExtraInfoLength = size;
    if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &c)) return false;
    if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS) return false;
    if (c.dwHostNameLength == 0) return false;
    parts->scheme = c.nScheme;
    parts->host.assign(host.c_str(), c.dwHostNameLength);
    parts->user.assign(user.c_str(), c.dwUserNameLength);
    parts->password.assign(password.c_str(), c.dwPasswordLength);
    parts->object.assign(path.c_str(), c.dwUrlPathLength);
    // The fragment is the client's business, not the server's.
    std::wstring query(extra.c_str(), c.dwExtraInfoLength);
    query = query.substr(0, query.find(L'#'));
    parts->object += query;
    if (parts->object.empty()) parts->object = L"/";
    parts->port = c.nPort;
    return true;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// A response header as text; false when the answer has none.
bool QueryHeader(HINTERNET request, DWORD info, std::wstring* value) {
    DWORD size = 256 * sizeof(wchar_t);
    for (int round = 0; round < 2; ++round) {
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD index = 0;
        if (HttpQueryInfoW(request, info, &buffer[0], &size, &index)) {
            value->assign(buffer.c_str(), size / sizeof(wchar_t));
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    }
    return false;
}

// True when the answer carried at least one header line after its status
// line; WinINet makes up a bare "200" for bytes that are not an HTTP answer.
bool HasHeaderLines(HINTERNET request) {
    std::wstring raw;
    if (!QueryHeader(request, HTTP_QUERY_RAW_HEADERS_CRLF, &raw)) return false;
    const size_t first = raw.find(L"\r\n");
    return first != std::wstring::npos && raw.find_first_not_of(L"\r\n", first) != std::wstring::npos;
}

bool ParseNumber(const wchar_t* text, const wchar_t** end, uint64_t* value) {
    if (*text < L'0' || *text > L'9') return false;
    uint64_t n = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        if (n > (UINT64_MAX - 9) / 10) return false;
        n = n * 10 + static_cast<uint64_t>(*text - L'0');
    }
    *value = n;
    *end = text;
    return true;
}

// "bytes FIRST-LAST/TOTAL", "bytes FIRST-LAST/*" or "bytes */TOTAL" (first and
// last absent: hasRange false).
struct ContentRange {
    bool hasRange = false;
    uint64_t first = 0, last = 0;
    bool totalKnown = false;
    uint64_t total = 0;
};

bool ParseContentRange(const std::wstring& text, ContentRange* range) {
    const wchar_t* p = text.c_str();
    while (*p == L' ') ++p;
    if (_wcsnicmp(p, L"bytes", 5) != 0) return false;
    p += 5;
    while (*p == L' ') ++p;
    ContentRange r;
    if (*p == L'*') {
        ++p;
    } else {
        if (!ParseNumber(p, &p, &r.first) || *p++ != L'-' || !ParseNumber(p, &p, &r.last) || r.last < r.first)
            return false;
        r.hasRange = true;
    }
    if (*p++ != L'/') return false;
    if (*p == L'*') {
        ++p;
    } else {
        if (!ParseNumber(p, &p, &r.total)) return false;
        r.totalKnown = true;
        if (r.hasRange && r.last >= r.total) return false;
    }
    while (*p == L' ') ++p;
    if (*p != L'\0') return false;
    *range = r;
    return true;
}

bool IsCertificateError(DWORD error) {
    switch (error) {
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
        return true;
    default:
        return false;
    }
}

void SetTimeouts(HINTERNET handle, DWORD ms) {
    InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, sizeof(ms));
    InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &ms, sizeof(ms));
    InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof(ms));
}

// Creates the folder and its parents.
bool MakeFolders(const std::wstring& folder) {
    if (folder.empty()) return true;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t cut = folder.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && folder[cut - 1] != L':' && folder[cut - 1] != L'\\')
        if (!MakeFolders(folder.substr(0, cut))) return false;
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

enum class Step { Done, Retry, Failed, Stopped };

// A validator the answer does not carry says nothing; one it carries must match.
bool SameValidator(const std::string& held, const std::string& answered) {
    return held.empty() || answered.empty() || held == answered;
}

class Transfer {
public:
    Transfer(const TaskRequest& request, bool continued, HANDLE stop, TaskStatus* status)
        : request_(request), continued_(continued), stop_(stop), status_(status), partial_(request.target) {}
    ~Transfer() {
        if (buffer_) VirtualFree(buffer_, 0, MEM_RELEASE);
    }

    void Run();

private:
    void Resume();
    Step Attempt(bool* progress);
    Step Receive(HINTERNET request, bool* progress);
    bool StartOver(const RemoteIdentity& fresh, DWORD* error);
    void Forget();
    // Throws the held bytes away to start over from zero: Retry, or Failed
    // once the start-overs are used up.
    Step Discard();
    RemoteIdentity IdentityOf(HINTERNET request) const;
    Step Fail(int32_t failure, DWORD error) {
        status_->Fail(failure, error);
        return Step::Failed;
    }
    bool Stopping() const { return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }

    const TaskRequest& request_;
    const bool continued_;
    const HANDLE stop_;
    TaskStatus* const status_;
    const DWORD stallMs_ = StallLimitMs();
    const DWORD outageMs_ = OutageLimitMs();
    ULONGLONG lastByte_ = 0;  // tick of the last byte received (or of the start)
    int startOvers_ = 0;
    UrlParts url_;
    PartialFile partial_;
    // What the bytes in the temporary file belong to; offset_ of them are held.
    bool haveIdentity_ = false;
    RemoteIdentity identity_;
    uint64_t offset_ = 0;
    InternetHandle session_;
    char* buffer_ = nullptr;
    DWORD chunk_ = kFirstChunk;
};

void Transfer::Run() {
    if (!CrackUrl(request_.url, &url_)) {
        Fail(ENGINE_FAILURE_PROTOCOL, ERROR_INTERNET_INVALID_URL);
        return;
    }
    const size_t cut = request_.target.find_last_of(L"\\/");
    if (cut != std::wstring::npos && !MakeFolders(request_.target.substr(0, cut))) {
        Fail(ENGINE_FAILURE_FILE, GetLastError());
        return;
    }
    buffer_ = static_cast<char*>(VirtualAlloc(nullptr, kBufferSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!buffer_) {
        Fail(ENGINE_FAILURE_FILE, GetLastError());
        return;
    }
    Resume();
    session_.reset(InternetOpenW(L"DownloadEngine/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session_) {
        Fail(ENGINE_FAILURE_NETWORK, GetLastError());
        return;
    }
    SetTimeouts(session_.get(), stallMs_);

    int failedInRow = 0;
    lastByte_ = GetTickCount64();
    for (;;) {
        bool progress = false;
        const Step step = Attempt(&progress);
        if (step == Step::Failed) {
            partial_.Close();
            return;
        }
        if (step == Step::Stopped) break;
        if (step == Step::Done) {
            DWORD error = 0;
            if (!partial_.Commit(identity_.totalKnown, identity_.total, &error)) {
                Fail(ENGINE_FAILURE_FILE, error);
                return;
            }
            status_->SetState(ENGINE_STATE_FINISHED);
            return;
        }
        failedInRow = progress ? 0 : failedInRow + 1;
        status_->SetFailedInRow(failedInRow);
        const ULONGLONG quiet = GetTickCount64() - lastByte_;
        if (failedInRow > 0 && quiet >= outageMs_) {
            partial_.Close();  // kept: a later continued task picks it up
            Fail(ENGINE_FAILURE_NETWORK, 0);
            return;
        }
        status_->SetState(ENGINE_STATE_RETRY_WAIT);
        DWORD pause = failedInRow > 4 ? kMaxPauseMs : kFirstPauseMs << (failedInRow > 1 ? failedInRow - 1 : 0);
        if (pause > kMaxPauseMs) pause = kMaxPauseMs;
        // The last attempt goes out when the limit is reached, not a pause after it.
        if (failedInRow > 0 && pause > outageMs_ - quiet) pause = static_cast<DWORD>(outageMs_ - quiet);
        if (WaitForSingleObject(stop_, pause) == WAIT_OBJECT_0) break;
    }
    partial_.Close();
    status_->SetState(ENGINE_STATE_STOPPED);
}

// Picks up what an earlier run left, or clears it.
void Transfer::Resume() {
    RemoteIdentity stored;
    if (continued_ && PartialExists(request_.target) && partial_.LoadIdentity(&stored) &&
        (stored.totalKnown || !stored.Validator().empty())) {
        const uint64_t held = partial_.HeldBytes();
        if (!stored.totalKnown || held <= stored.total) {
            identity_ = stored;
            haveIdentity_ = true;
            offset_ = held;
        }
    }
    if (!haveIdentity_) RemovePartial(request_.target);
    status_->SetHeld(offset_);
}

void Transfer::Forget() {
    partial_.Discard();
    haveIdentity_ = false;
    identity_ = RemoteIdentity();
    offset_ = 0;
    status_->SetHeld(0);
}

Step Transfer::Discard() {
    Forget();
    if (++startOvers_ > kMaxStartOvers) return Fail(ENGINE_FAILURE_NETWORK, 0);
    return Step::Retry;
}

bool Transfer::StartOver(const RemoteIdentity& fresh, DWORD* error) {
    // Cut the file before the new identity goes beside it: an interruption in
    // between leaves old identity with no bytes, never new identity with old bytes.
    if (!partial_.OpenAt(0, error)) return false;
    identity_ = fresh;
    haveIdentity_ = true;
    offset_ = 0;
    status_->SetHeld(0);
    partial_.SaveIdentity(identity_);  // without it a later run just starts over
    return true;
}

RemoteIdentity Transfer::IdentityOf(HINTERNET request) const {
    RemoteIdentity fresh;
    fresh.url = Narrow(request_.url);
    std::wstring value;
    if (QueryHeader(request, HTTP_QUERY_CONTENT_LENGTH, &value)) {
        const wchar_t* end = nullptr;
        fresh.totalKnown = ParseNumber(value.c_str(), &end, &fresh.total) && *end == L'\0';
    }
    // A weak tag does not promise identical bytes: no good for ranges.
    if (QueryHeader(request, HTTP_QUERY_ETAG, &value) && value.compare(0, 2, L"W/") != 0) fresh.etag = Narrow(value);
    if (QueryHeader(request, HTTP_QUERY_LAST_MODIFIED, &value)) fresh.lastModified = Narrow(value);
    return fresh;
}

Step Transfer::Attempt(bool* progress) {
    InternetHandle connection(InternetConnectW(session_.get(), url_.host.c_str(), url_.port,
                                               url_.user.empty() ? nullptr : url_.user.c_str(),
                                               url_.password.empty() ? nullptr : url_.password.c_str(),
                                               INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        status_->SetError(GetLastError());
        return Step::Retry;
    }
    // Never through the WinINet cache: it would double the disk traffic and
    // could answer a resumed request from a stale copy. One request per
    // connection: a download is one long request, and a kept connection may
    // hold bytes of the body before.
    DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES;
    if (url_.scheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    const wchar_t* accept[] = {L"*/*", nullptr};
    InternetHandle request(HttpOpenRequestW(connection.get(), L"GET", url_.object.c_str(), nullptr,
                                            request_.referer.empty() ? nullptr : request_.referer.c_str(), accept,
                                            flags, 0));
    if (!request) {
        status_->SetError(GetLastError());
        return Step::Retry;
    }
    SetTimeouts(request.get(), stallMs_);

    const bool ranged = haveIdentity_ && offset_ > 0;
    const std::string validator = ranged ? identity_.Validator() : std::string();
    std::wstring headers = L"Accept-Encoding: identity\r\nConnection: close\r\n";
    if (ranged) {
        headers += L"Range: bytes=" + std::to_wstring(offset_) + L"-\r\n";
        if (!validator.empty()) headers += L"If-Range: " + Widen(validator) + L"\r\n";
    }
    status_->BeginAttempt(ranged ? offset_ : 0);
    if (!HttpSendRequestW(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0)) {
        const DWORD error = GetLastError();
        status_->SetError(error);
        if (Stopping()) return Step::Stopped;
        if (IsCertificateError(error)) return Fail(ENGINE_FAILURE_PROTOCOL, error);
        return Step::Retry;
    }
    DWORD code = 0, size = sizeof(code), index = 0;
    if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, &index)) {
        status_->SetError(GetLastError());
        return Step::Retry;
    }
    status_->SetHttpStatus(static_cast<int>(code));
    // Wine reports a connection that closed before any answer as status 0:
    // no answer, not an error answer.
    if (code < 100) return Step::Retry;
    // Bytes without a status line and headers are no answer either: most likely
    // the rest of an earlier body that ran past its announced length on a
    // connection WinINet kept (it keeps what the server calls kept alive). It
    // does not keep this one, so the next attempt goes out on a new connection.
    if (!HasHeaderLines(request.get())) return Step::Retry;

    DWORD error = 0;
    if (code == HTTP_STATUS_OK) {
        // The whole body: a new download, or the server no longer has what we hold.
        if (ranged && ++startOvers_ > kMaxStartOvers) {
            Forget();
            return Fail(ENGINE_FAILURE_NETWORK, 0);
        }
        if (!StartOver(IdentityOf(request.get()), &error)) return Fail(ENGINE_FAILURE_FILE, error);
    } else if (ranged && code == HTTP_STATUS_PARTIAL_CONTENT) {
        std::wstring text;
        ContentRange range;
        const bool parsed = QueryHeader(request.get(), HTTP_QUERY_CONTENT_RANGE, &text) &&
                            ParseContentRange(text, &range) && range.hasRange && range.first == offset_;
        // With If-Range the server vouched for the file; without a validator the
        // stored length is the only check there is.
        const bool sameLength = identity_.totalKnown ? range.totalKnown && range.total == identity_.total
                                                     : !validator.empty();
        // Bytes of another version must never be spliced onto the ones held.
        const RemoteIdentity answered = IdentityOf(request.get());
        const bool sameVersion = SameValidator(identity_.etag, answered.etag) &&
                                 SameValidator(identity_.lastModified, answered.lastModified);
        if (!parsed || !sameLength || !sameVersion) return Discard();
        if (!identity_.totalKnown && range.totalKnown) {
            identity_.totalKnown = true;
            identity_.total = range.total;
        }
        if (!partial_.IsOpen() && !partial_.OpenAt(offset_, &error)) return Fail(ENGINE_FAILURE_FILE, error);
    } else if (ranged && code == kStatusRangeNotSatisfiable) {
        // Asked for bytes past the end: fine only when everything is held already.
        std::wstring text;
        ContentRange range;
        const bool complete = !validator.empty() && identity_.totalKnown && offset_ == identity_.total &&
                              QueryHeader(request.get(), HTTP_QUERY_CONTENT_RANGE, &text) &&
                              ParseContentRange(text, &range) && range.totalKnown && range.total == offset_;
        if (!complete) return Discard();
        if (!partial_.IsOpen() && !partial_.OpenAt(offset_, &error)) return Fail(ENGINE_FAILURE_FILE, error);
        return Step::Done;
    } else {
        // An error page is no part of the file, and the file is gone or refused.
        Forget();
        return Fail(ENGINE_FAILURE_HTTP_STATUS, 0);
    }
    status_->SetTotal(identity_.totalKnown ? identity_.total : 0);
    if (identity_.totalKnown && offset_ >= identity_.total) return Step::Done;
    return Receive(request.get(), progress);
}

Step Transfer::Receive(HINTERNET request, bool* progress) {
    for (;;) {
        if (Stopping()) return Step::Stopped;
        DWORD want = chunk_;
        const uint64_t limit = GlobalRateLimiter().Limit();
        if (limit > 0 && limit / 10 < want) want = limit / 10 < 4096 ? 4096 : static_cast<DWORD>(limit / 10);
        const ULONGLONG started = GetTickCount64();
        DWORD got = 0;
        const BOOL ok = InternetReadFile(request, buffer_, want, &got);
        const DWORD readError = ok ? 0 : GetLastError();
        const ULONGLONG took = GetTickCount64() - started;
        // Wine reports the bytes a timed-out read did copy; keep them.
        if (got > want) got = 0;
        if (got > 0) {
            DWORD error = 0;
            if (!partial_.Append(buffer_, got, &error)) return Fail(ENGINE_FAILURE_FILE, error);
            offset_ += got;
            *progress = true;
            lastByte_ = GetTickCount64();
            status_->Received(got, offset_);
        }
        if (!ok) {
            status_->SetError(readError);
            return Stopping() ? Step::Stopped : Step::Retry;
        }
        if (got == 0) {
            // End of the body: complete unless the connection ended early.
            if (!identity_.totalKnown || offset_ == identity_.total) return Step::Done;
            return Step::Retry;
        }
        if (identity_.totalKnown && offset_ >= identity_.total) {
            if (offset_ == identity_.total) return Step::Done;
            Forget();  // more than the server announced: the bytes cannot be trusted
            return Fail(ENGINE_FAILURE_PROTOCOL, 0);
        }
        // InternetReadFile waits until the buffer is full: big reads on a fast
        // link, small ones on a slow link so that progress keeps moving.
        if (got == want && took < 50 && chunk_ < kBufferSize)
            chunk_ *= 2;
        else if (took > 250 && chunk_ > kMinChunk)
            chunk_ /= 2;
        const DWORD wait = GlobalRateLimiter().Take(got);
        if (wait > 0 && WaitForSingleObject(stop_, wait) == WAIT_OBJECT_0) return Step::Stopped;
    }
}

}  // namespace

void RunTransfer(const TaskRequest& request, bool continued, HANDLE stop, TaskStatus* status) {
    Transfer(request, continued, stop, status).Run();
}
