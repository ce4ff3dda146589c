#pragma once
#include <functional>
#include <string>

// Texts of one countdown retry: "<failText>，3秒后重试", "…2秒后重试",
// "…1秒后重试", then busyText while the next attempt runs.
struct CountdownTexts {
    std::wstring failText;
    std::wstring busyText;
};

// Where the countdown's texts go (the stage's status line).
using StatusLine = std::function<void(const std::wstring&)>;

enum class FetchOutcome {
    Fetched,        // the whole file is at filePath
    ErrorAnswers,   // the server answered kMaxErrorAnswers HTTP errors in a row
    Unreachable,    // no answer at all for outageMs
};

// A required component's package: fetched with HttpPost into filePath and
// retried without limit while the host cannot be reached or the transfer
// breaks, counting down one second per text in the status line, for up to
// outageMs without an answer (a server outage the user need not see). A
// server that keeps answering with an HTTP error status (404, 500, ...) is
// given up on after kMaxErrorAnswers answers in a row. What the file is
// worth is for the caller to check.
constexpr unsigned long kFetchOutageMs = 120000;
FetchOutcome FetchWithCountdown(const StatusLine& status, const std::wstring& url, const std::wstring& filePath,
                                const CountdownTexts& texts, unsigned long outageMs = kFetchOutageMs);

constexpr int kMaxErrorAnswers = 3;
