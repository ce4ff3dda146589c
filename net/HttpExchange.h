#pragma once
#include "net/RequestThread.h"

#include <string>

// Where the body of an answer goes, piece by piece.
class BodySink {
public:
    virtual ~BodySink() = default;
    // Bytes the sink takes at most in the next piece; 0 ends the read as
    // complete (the caller's capacity is reached).
    virtual unsigned long Room() const = 0;
    // False when the bytes cannot be kept (a write failed, the caller left).
    virtual bool Take(const char* data, unsigned long size) = 0;
};

// One GET as GetContent or HttpPost makes it.
struct ExchangePlan {
    std::wstring url;
    const wchar_t* agent = L"";
    unsigned long accessType = 0;  // INTERNET_OPEN_TYPE_*
    // HttpPost's request: its two headers (the query stays on the request line).
    bool formRequest = false;
    unsigned long stepMs = 0;      // connect, send and receive time-outs; 0: WinINet's own
};

struct ExchangeResult {
    enum Kind {
        Complete,     // 2xx, and the whole body (or as much as the sink had room for) taken
        NoAnswer,     // no handle, no connection, or no answer to the request
        ErrorStatus,  // an answer outside 2xx; its body is not read
        Broken,       // the body failed, or ended before its announced length
        Dropped,      // the sink refused bytes, or the caller left
    };
    Kind kind = NoAnswer;
    int status = 0;           // 0 without an answer
    long long received = 0;
    std::wstring detail;      // for the log
};

// Makes the request on the calling thread. Neither reads from nor writes to
// the web cache. Reports progress to signals and stops once the caller has
// abandoned it.
ExchangeResult PerformExchange(const ExchangePlan& plan, BodySink& sink, RequestSignals& signals);
