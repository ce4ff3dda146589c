#pragma once
#include <string>

// How long one request may take, in milliseconds; 0: no limit of that kind.
struct RequestLimits {
    unsigned long stepMs;      // connecting, sending, and each wait for received bytes
    unsigned long idleMs;      // given up after this long without bytes from the server
    unsigned long deadlineMs;  // given up after this long in all
};

// Downloads of packages: given up after 30 s without a byte, however long they take in all.
constexpr RequestLimits kTransferLimits{30000, 30000, 0};
// The requests made before the window exists: 15 s each in all, so that the
// window shows whatever the server does.
constexpr RequestLimits kBeforeWindowLimits{15000, 15000, 15000};

// Fetches url (query included) and decodes at most capacity bytes of its body
// as the server's UTF-8 text. True only for a 2xx answer whose body arrived
// whole (or filled the capacity); otherwise false with content untouched.
bool GetContent(const std::wstring& url, std::wstring& content, unsigned long capacity,
                const RequestLimits& limits = kTransferLimits);

// The same, the body's bytes as they came.
bool GetContentBytes(const std::wstring& url, std::string& content, unsigned long capacity,
                     const RequestLimits& limits = kTransferLimits);

// Downloads url into filePath. True only when the server answered 2xx and the
// whole body arrived; otherwise false and no file at filePath. *httpStatus,
// when given, receives the server's status code, or 0 when no answer arrived
// (unreachable host, broken connection, limits reached).
bool HttpPost(const std::wstring& url, const std::wstring& filePath, int* httpStatus = nullptr,
              const RequestLimits& limits = kTransferLimits);
