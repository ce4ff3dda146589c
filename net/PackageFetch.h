#pragma once
#include "stage/StageHost.h"

#include <string>

// Texts of one countdown retry: "<failText>，3秒后重试", "…2秒后重试",
// "…1秒后重试", then busyText while the next attempt runs.
struct CountdownTexts {
    std::wstring failText;
    std::wstring busyText;
};

enum class FetchOutcome {
    Fetched,        // the whole file is at filePath
    ErrorAnswers,   // the server answered kMaxErrorAnswers HTTP errors in a row
    Unreachable,    // no answer at all for outageMs
    Damaged,        // twice a file that did not match its hash; nothing left at filePath
};

// A required component's package: fetched with HttpPost into filePath and
// retried without limit while the host cannot be reached or the transfer
// breaks, counting down one second per text in the status line, for up to
// outageMs without an answer (a server outage the user need not see). A
// server that keeps answering with an HTTP error status (404, 500, ...) is
// given up on after kMaxErrorAnswers answers in a row.
constexpr unsigned long kFetchOutageMs = 120000;
FetchOutcome FetchWithCountdown(StageHost& host, const std::wstring& url, const std::wstring& filePath,
                                const CountdownTexts& texts, unsigned long outageMs = kFetchOutageMs);

constexpr int kMaxErrorAnswers = 3;

// The same, then the file is checked against expectedSha256 (empty: no
// check): a file that does not match is deleted and fetched once more.
FetchOutcome FetchCheckedWithCountdown(StageHost& host, const std::wstring& url, const std::wstring& filePath,
                                       const CountdownTexts& texts, const std::wstring& expectedSha256);
