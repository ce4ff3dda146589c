#pragma once
#include "stage/StageHost.h"

#include <functional>
#include <string>
#include <vector>

// A StageHost without a window: records what a stage did, in order.
class FakeStageHost final : public StageHost {
public:
    InstallContext context;
    std::vector<std::wstring> events;  // "status:...", "share:5/10", "finished:5524 Done", ...
    std::function<void(ProgressMessage)> onFinished;
    std::function<void(uint64_t, uint64_t)> onShare;

    InstallContext& Context() override { return context; }
    void SetStatus(const std::wstring& text) override { events.push_back(L"status:" + text); }
    void SetHint(const std::wstring& text, uint32_t argb) override {
        events.push_back(L"hint:" + text + L"#" + std::to_wstring(argb));
    }
    void HideHint() override { events.push_back(L"hidehint"); }
    void SetSpeed(const std::wstring& text) override { events.push_back(L"speed:" + text); }
    void HideSpeed() override { events.push_back(L"hidespeed"); }
    void ReportShare(uint64_t done, uint64_t total) override {
        events.push_back(L"share:" + std::to_wstring(done) + L"/" + std::to_wstring(total));
        if (onShare) onShare(done, total);
    }
    void StageFinished(ProgressMessage done, const StageReport& report) override {
        events.push_back(L"finished:" + std::to_wstring(static_cast<uint32_t>(done)) + L" " + ReportText(report));
        context.Report = report;
        if (onFinished) onFinished(done);
    }
};
