/*
 * Records every host callback as a text event in a mutex-guarded vector, so worker threads can
 * report while the test thread reads. Each override goes through Add, which appends under the lock
 * and wakes all waiters. WaitFor sleeps on that condition variable and checks with HasLocked, so
 * an event recorded before the wait began is found at once. Events returns a copy, so callers
 * inspect it without holding the lock.
 */
#pragma once
// A StageHost for Windows tests: records what a worker did, from any thread,
// and lets the test wait for an event.
#include "stage/StageHost.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingHost final : public StageHost {
public:
    InstallContext context;

    InstallContext& Context() override { return context; }
    void SetStatus(const std::wstring& text) override { Add(L"status:" + text); }
    void SetHint(const std::wstring& text, uint32_t) override { Add(L"hint:" + text); }
    void HideHint() override { Add(L"hidehint"); }
    void SetSpeed(const std::wstring& text) override { Add(L"speed:" + text); }
    void HideSpeed() override { Add(L"hidespeed"); }
    void ReportShare(uint64_t done, uint64_t total) override {
        Add(L"share:" + std::to_wstring(done) + L"/" + std::to_wstring(total));
    }
    // The report goes into context before Add takes the lock, so a thread that WaitFor woke on the
    // finished event already sees context.Report. The event reads "finished:", the message number,
    // a space, then ReportText of the report.
    void StageFinished(ProgressMessage done, const StageReport& report) override {
        context.Report = report;
        Add(L"finished:" + std::to_wstring(static_cast<uint32_t>(done)) + L" " + ReportText(report));
    }

    std::vector<std::wstring> Events() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    bool Has(const std::wstring& event) {
        std::lock_guard<std::mutex> hold(lock_);
        return HasLocked(event);
    }
    // Waits until event has been recorded; false after timeoutMs.
    bool WaitFor(const std::wstring& event, unsigned timeoutMs) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return HasLocked(event); });
    }

private:
    void Add(const std::wstring& event) {
        std::lock_guard<std::mutex> hold(lock_);
        AddLocked(event);
    }
    void AddLocked(const std::wstring& event) {
        events_.push_back(event);
        changed_.notify_all();
    }
    bool HasLocked(const std::wstring& event) const {
        for (const std::wstring& e : events_)
            if (e == event) return true;
        return false;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::wstring> events_;
};
