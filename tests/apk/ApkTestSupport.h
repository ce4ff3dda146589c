#pragma once
// What the APK handling's Windows tests share: the build's programs and
// fixtures as Wine sees them, a fresh folder per test, files, and a stage host
// that records what a stage did and can be waited for.
#include "log/SetupLog.h"
#include "support/WinTestSupport.h"
#include "support/RecordingHost.h"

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

}  // namespace apktest
