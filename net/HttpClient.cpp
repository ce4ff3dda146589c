#include "net/HttpClient.h"
#include "net/DealSocket.h"
#include "net/HttpExchange.h"
#include "net/ReplyText.h"
#include "sys/Handles.h"
#include "log/SetupLog.h"

#include <windows.h>
#include <wininet.h>

#include <memory>
#include <mutex>

// Here rather than in its own file: any user of the client links this object,
// so the sockets start-up always comes along.
static CDealSocket g_dealSocket;

namespace {

void Log(const std::wstring& text) { SetupLog::Write(L"request", text); }

// Runs the exchange on a request thread within limits; on false, outcome
// says why. result is shared so that a request left behind can still write it.
// The caller keeps the limits rather than a watchdog closing the handles: under
// Wine 8 closing a handle does not end a call blocked on it, and the connect
// time-out is not applied (connecting waits until the system gives up, ~2 min).
bool Exchange(const ExchangePlan& plan, const std::shared_ptr<BodySink>& sink, const RequestLimits& limits,
              ExchangeResult& result, std::wstring& outcome) {
    auto shared = std::make_shared<ExchangeResult>();
    const unsigned long start = GetTickCount();
    RunEnd end = RunOnRequestThread(
        [plan, sink, shared](RequestSignals& signals) { *shared = PerformExchange(plan, *sink, signals); },
        limits.idleMs, limits.deadlineMs);
    const std::wstring after = L" after " + std::to_wstring(GetTickCount() - start) + L" ms";
    switch (end) {
    case RunEnd::Finished:
        result = *shared;
        outcome = result.detail + after;
        return result.kind == ExchangeResult::Complete;
    case RunEnd::Idle:
        outcome = L"given up: nothing from the server for " + std::to_wstring(limits.idleMs) + L" ms" + after;
        return false;
    case RunEnd::Deadline:
        outcome = L"given up: no whole answer within " + std::to_wstring(limits.deadlineMs) + L" ms" + after;
        return false;
    case RunEnd::NoThread:
        break;
    }
    outcome = L"no request thread";
    return false;
}

// GetContent's body, up to its capacity.
class MemorySink : public BodySink {
public:
    explicit MemorySink(unsigned long capacity) : capacity_(capacity) {}
    unsigned long Room() const override { return capacity_ - static_cast<unsigned long>(bytes_.size()); }
    bool Take(const char* data, unsigned long size) override {
        bytes_.append(data, size);
        return true;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    unsigned long capacity_;
    std::string bytes_;
};

// HttpPost's body, written to the part file until the caller closes it; a
// request left behind then has nowhere to write.
class PartFileSink : public BodySink {
public:
    explicit PartFileSink(const std::wstring& path)
        : file_(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    bool Opened() const { return static_cast<bool>(file_); }
    unsigned long Room() const override { return 20479; }
    bool Take(const char* data, unsigned long size) override {
        std::lock_guard<std::mutex> hold(lock_);
        DWORD written = 0;
        return file_ && WriteFile(file_.get(), data, size, &written, nullptr) && written == size;
    }
    void Close() {
        std::lock_guard<std::mutex> hold(lock_);
        file_.reset();
    }

private:
    std::mutex lock_;
    FileHandle file_;
};

}  // namespace

bool GetContent(const std::wstring& url, std::wstring& content, unsigned long capacity,
                const RequestLimits& limits) {
    std::string bytes;
    if (!GetContentBytes(url, bytes, capacity, limits)) return false;
    content = DecodeReplyText(bytes.data(), bytes.size());
    return true;
}

bool GetContentBytes(const std::wstring& url, std::string& content, unsigned long capacity,
                     const RequestLimits& limits) {
    ExchangePlan plan;
    plan.url = url;
    plan.agent = L"GetContent";
    // The system's proxy settings, as every other request uses them; without
    // a proxy configured this connects directly.
    plan.accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    plan.stepMs = limits.stepMs;
    auto sink = std::make_shared<MemorySink>(capacity);
    ExchangeResult result;
    std::wstring outcome;
    if (!Exchange(plan, sink, limits, result, outcome)) {
        Log(L"GetContent " + url + L": no answer, " + outcome);
        return false;
    }
    content.assign(sink->Bytes().data(), sink->Bytes().size());
    Log(L"GetContent " + url + L": " + outcome);
    return true;
}

bool HttpPost(const std::wstring& url, const std::wstring& filePath, int* httpStatus,
              const RequestLimits& limits) {
    // Written beside the target and renamed into place only once the whole body is there.
    const std::wstring partPath = filePath + L".part";
    ExchangePlan plan;
    plan.url = url;
    plan.agent = L"HttpPost";
    plan.accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    plan.formRequest = true;
    plan.stepMs = limits.stepMs;
    auto sink = std::make_shared<PartFileSink>(partPath);
    ExchangeResult result;
    std::wstring outcome;
    bool ok = false;
    if (!sink->Opened()) {
        const DWORD error = GetLastError();
        outcome = L"cannot create " + partPath + L" (error " + std::to_wstring(error) + L")";
    } else {
        ok = Exchange(plan, sink, limits, result, outcome);
    }
    sink->Close();
    if (httpStatus) *httpStatus = result.status;
    if (ok && !MoveFileExW(partPath.c_str(), filePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        outcome = L"cannot move into place (error " + std::to_wstring(GetLastError()) + L")";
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
