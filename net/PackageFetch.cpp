/*
 * Retries HttpPost in a loop until the file arrives, the server has sent kMaxErrorAnswers non-2xx
 * statuses in a row, or outageMs have passed since the last answer. Between attempts the status
 * line counts down three seconds.
 */
#include "net/PackageFetch.h"
#include "log/SetupLog.h"
#include "net/HttpClient.h"
#include "sys/Pause.h"

#include <windows.h>

FetchOutcome FetchWithCountdown(const StatusLine& showStatus, const std::wstring& url, const std::wstring& filePath,
                                const CountdownTexts& texts, unsigned long outageMs) {
    int errorAnswers = 0;
    DWORD answered = GetTickCount();  // the last answer, or the start
    for (;;) {
        int status = 0;
        if (HttpPost(url, filePath, &status)) return FetchOutcome::Fetched;
        // HttpPost leaves status at 0 when nothing answered. Any answer, error statuses included,
        // restarts the outage clock, and unsigned tick subtraction stays correct across the
        // counter's wrap.
        if (status != 0) {
            answered = GetTickCount();
        } else if (GetTickCount() - answered >= outageMs) {
            SetupLog::Write(L"request", L"giving up on " + url + L": no answer for " +
                                            std::to_wstring(GetTickCount() - answered) + L" ms");
            return FetchOutcome::Unreachable;
        }
        // A 2xx whose body broke off is a broken transfer, not an error answer.
        if (status >= 300 || (status > 0 && status < 200)) {
            if (++errorAnswers >= kMaxErrorAnswers) {
                SetupLog::Write(L"request", L"giving up on " + url + L" after " +
                                                std::to_wstring(errorAnswers) + L" error answers");
                return FetchOutcome::ErrorAnswers;
            }
        } else {
            // An attempt with no answer (status 0) also lands here, so error answers count as "in
            // a row" only across consecutive answers.
            errorAnswers = 0;
        }
        for (int seconds = 3; seconds >= 1; --seconds) {
            showStatus(texts.failText + L"，" + std::to_wstring(seconds) + L"秒后重试");
            sys::Pause(1000);
        }
        showStatus(texts.busyText);
    }
}
