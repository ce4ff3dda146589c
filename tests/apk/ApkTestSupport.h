#pragma once
// What the APK handling's Windows tests share: the build's programs and
// fixtures as Wine sees them, a fresh folder per test, files, and a stage host
// that records what a stage did and can be waited for.
#include "log/SetupLog.h"
#include "support/WinTestSupport.h"
#include "stage/StageHost.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace apktest {

using namespace testsupport;
// Occurrences of needle in haystack.
inline int CountOf(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// A folder of its own for the running test, under the prefix's TEMP, empty,
// with the support log in it (setup.log).
// Deletes a tool's output left by an earlier run: Wine's console host of that
// run may hold it a moment after the tool has ended.
inline void DeleteOutputOfEarlierRun(const std::wstring& path) {
    for (int i = 0; i < 50 && !DeleteFileW(path.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION; ++i) Sleep(100);
}

inline std::wstring TestFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::wstring folder = std::wstring(temp) + L"apk_tests\\" + std::wstring(name.begin(), name.end());
    SetupLog::Open(L"");
    RemoveTree(folder);
    MakeFolder(folder);
    SetupLog::Open(folder + L"\\setup.log");
    return folder;
}

// A StageHost without a window, safe from any thread: records the calls in
// order and wakes a waiter when the stage ends ("finished:<message> <report>").
class RecordingHost final : public StageHost {
public:
    InstallContext context;

    // False when nothing ended the stage within ms.
    bool WaitForEnd(DWORD ms) {
        std::unique_lock<std::mutex> hold(lock_);
        return ended_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return ends_ > 0; });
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
    std::string Dump() { 
        std::wstring all;
        for (const std::wstring& e : Events()) all += e + L"\n";
        return Narrow(all);
    }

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
        context.Report = report;
        End(L"finished:" + std::to_wstring(static_cast<uint32_t>(done)) + L" " + ReportText(report));
    }

private:
    void Add(const std::wstring& event) {
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(event);
    }
    void End(const std::wstring& event) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            events_.push_back(event);
            ++ends_;
        }
        ended_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable ended_;
    std::vector<std::wstring> events_;
    int ends_ = 0;
};

}  // namespace apktest
