#pragma once
// A StageHost without a window for the Windows tests, safe from any thread:
// records the calls in order ("status:…", "share:5/10", "finished:4724 Done",
// …) and lets a test wait for an event or for the stage's end.
#include "stage/StageHost.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

class RecordingHost final : public StageHost {
public:
    InstallContext context;

    InstallContext& Context() override { return context; }
    void SetStatus(const std::wstring& text) override { Add(L"status:" + text); }
    void SetHint(const std::wstring& text, uint32_t argb) override {
        wchar_t colour[16];
        swprintf(colour, 16, L"%08X", static_cast<unsigned>(argb));
        Add(L"hint:" + text + L"#" + colour);
    }
    void HideHint() override { Add(L"hidehint"); }
    void SetSpeed(const std::wstring& text) override { Add(L"speed:" + text); }
    void HideSpeed() override { Add(L"hidespeed"); }
    void ReportShare(uint64_t done, uint64_t total) override {
        Add(L"share:" + std::to_wstring(done) + L"/" + std::to_wstring(total));
    }
    void StageFinished(ProgressMessage done, const StageReport& report) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            context.Report = report;
            ++ends_;
        }
        Add(L"finished:" + std::to_wstring(static_cast<uint32_t>(done)) + L" " + ReportText(report));
    }

    std::vector<std::wstring> Events() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    // Events that start with prefix.
    std::vector<std::wstring> Events(const std::wstring& prefix) {
        std::vector<std::wstring> out;
        for (const std::wstring& e : Events())
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        return out;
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
    // Waits until the stage has ended; false after timeoutMs.
    bool WaitForEnd(unsigned timeoutMs) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return ends_ > 0; });
    }
    // Every event, a line each, as UTF-8 for a failure message.
    std::string Dump() {
        std::wstring all;
        for (const std::wstring& e : Events()) all += e + L"\n";
        const int n = WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), nullptr, 0, nullptr,
                                          nullptr);
        std::string out(n > 0 ? n : 0, '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), &out[0], n, nullptr, nullptr);
        return out;
    }

private:
    void Add(const std::wstring& event) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            events_.push_back(event);
        }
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
    int ends_ = 0;
};
