#pragma once
#include "stage/StageHost.h"

#include <functional>
#include <string>
#include <vector>

// A StageHost without a window: records what a stage did, in order, and
// answers boxes from a script.
class FakeStageHost final : public StageHost {
public:
    InstallContext context;
    std::vector<std::wstring> events;       // "status:...", "progress:70", "finished:5524", ...
    std::vector<int> boxAnswers;            // consumed in order; 0 when empty
    std::function<void(ProgressMessage)> onFinished;
    int bar = 0;

    InstallContext& Context() override { return context; }
    void SetStatus(const std::wstring& text) override { events.push_back(L"status:" + text); }
    void SetHint(const std::wstring& text, uint32_t argb) override {
        events.push_back(L"hint:" + text + L"#" + std::to_wstring(argb));
    }
    void HideHint() override { events.push_back(L"hidehint"); }
    void SetSpeed(const std::wstring& text) override { events.push_back(L"speed:" + text); }
    void HideSpeed() override { events.push_back(L"hidespeed"); }
    void SetProgress(int value) override {
        bar = value;
        events.push_back(L"progress:" + std::to_wstring(value));
    }
    int ProgressBarValue() override { return bar; }
    int ShowBox(const std::wstring& text, const std::wstring& caption, unsigned) override {
        events.push_back(L"box:" + caption + L":" + text);
        if (boxAnswers.empty()) return 0;
        int answer = boxAnswers.front();
        boxAnswers.erase(boxAnswers.begin());
        return answer;
    }
    void ShowInstallFailure(const std::wstring& caption) override { events.push_back(L"failure:" + caption); }
    void ShowFailureBox(const std::wstring& text, const std::wstring& caption) override {
        events.push_back(L"failure:" + caption + L":" + text);
    }
    void StageFinished(ProgressMessage done) override {
        events.push_back(L"finished:" + std::to_wstring(static_cast<uint32_t>(done)));
        if (onFinished) onFinished(done);
    }
};
